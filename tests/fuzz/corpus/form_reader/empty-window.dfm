object freeze: Tfreeze
end
