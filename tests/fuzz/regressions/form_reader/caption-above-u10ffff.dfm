object freeze: Tfreeze
  Left = -13
  Color = clBtnFace
  Caption = 'a''b'#32653'c' + 'dÿÿ`P÷™€'
  Font.Style = [fsBold, fsItalic]
  end
