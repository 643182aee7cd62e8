object freeze: Tfreeze
  Left = -12
  Color = clBtnFace
  Caption = 'a''b'#65306'c' + 'd'
  Font.Style = [fsBold, fsItalic]
  Font.Charset = CHINESEBIG5_CHARSET
  object Ceyes1: TCeyes
    Preview = True
    BitCount = 24
    VideoStandard = cvsPAL
    OnClick = freezeClick
    object Inner: TLabel
      Caption = ''
    end
  end
end
