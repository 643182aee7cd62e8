object freeze: Tfreeze
  Left = 192
  Top = 106
  Width = 449
  Height = 457
  HorzScrollBar.Position = 321
  VertScrollBar.Position = 72
  Caption = 'freeze'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  PixelsPerInch = 96
  TextHeight = 13
  object Ceyes1: TCeyes
    Left = -321
    Top = -64
    Width = 640
    Height = 480
    Preview = True
    BitCount = 24
    HorzCenter = 4
    VertCenter = 2
    Brightness = 50
    ImageFlip = True
    AdaptSourceSize = True
    VideoStandard = cvsNTSC
    CaptureMode = ccmAuto
    Contrast = 50
    Hue = 50
    Saturation = 1
  end
  object Label1: TLabel
    Left = 362
    Top = 264
    Width = 65
    Height = 17
    Caption = 'Label1'
  end
  object Label2: TLabel
    Left = 330
    Top = 264
    Width = 28
    Height = 19
    Caption = 'X'#65306
    Font.Charset = ANSI_CHARSET
    Font.Color = clBlack
    Font.Height = -16
    Font.Name = 'Times New Roman'
    Font.Style = [fsBold]
    ParentFont = False
  end
  object Label3: TLabel
    Left = 330
    Top = 296
    Width = 27
    Height = 19
    Caption = 'Y'#65306
    Font.Charset = ANSI_CHARSET
    Font.Color = clBlack
    Font.Height = -16
    Font.Name = 'Times New Roman'
    Font.Style = [fsBold]
    ParentFont = False
  end
  object Label4: TLabel
    Left = 362
    Top = 296
    Width = 65
    Height = 17
    Caption = 'Label4'
  end
  object Label5: TLabel
    Left = 365
    Top = 328
    Width = 65
    Height = 17
    Caption = 'Label5'
  end
  object Label6: TLabel
    Left = 325
    Top = 328
    Width = 35
    Height = 20
    Caption = #952#65306
    Font.Charset = ANSI_CHARSET
    Font.Color = clBlack
    Font.Height = -16
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    ParentFont = False
  end
  object freeze: TButton
    Left = 327
    Top = -34
    Width = 97
    Height = 43
    Caption = #35336#25976'spacers'
    Font.Charset = CHINESEBIG5_CHARSET
    Font.Color = clBlack
    Font.Height = -13
    Font.Name = #27161#26999#39636
    Font.Style = [fsBold]
    ParentFont = False
    TabOrder = 0
    OnClick = freezeClick
  end
  object preview: TButton
    Left = 327
    Top = 104
    Width = 97
    Height = 41
    Caption = #37325#26032#25847#21462
    Font.Charset = CHINESEBIG5_CHARSET
    Font.Color = clBlack
    Font.Height = -16
    Font.Name = #27161#26999#39636
    Font.Style = [fsBold]
    ParentFont = False
    TabOrder = 1
    OnClick = previewClick
  end
  object saveIMG: TButton
    Left = 327
    Top = 176
    Width = 97
    Height = 41
    Caption = #20786#23384#24433#20687
    Font.Charset = CHINESEBIG5_CHARSET
    Font.Color = clBlack
    Font.Height = -16
    Font.Name = #27161#26999#39636
    Font.Style = [fsBold]
    ParentFont = False
    TabOrder = 2
    OnClick = saveIMGClick
  end
  object Button1: TButton
    Left = 327
    Top = 38
    Width = 97
    Height = 35
    Caption = #21313#23383#23450#20301
    Font.Charset = CHINESEBIG5_CHARSET
    Font.Color = clRed
    Font.Height = -16
    Font.Name = #27161#26999#39636
    Font.Style = [fsBold]
    ParentFont = False
    TabOrder = 3
    OnClick = Button1Click
  end
end
