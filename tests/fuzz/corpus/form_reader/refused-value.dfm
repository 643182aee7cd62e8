object freeze: Tfreeze
  object Ceyes1: TCeyes
    BitCount = 12
  end
end
