# The class library's visual half on Qt Widgets: the drawing call, bitmaps
# and their file form, fonts, controls, buttons, labels and scrolling forms.
# Each runs headless on the offscreen platform.
foreach(topic graphics controls form)
  freeze_test(vcl_${topic}_test SOURCES vcl_${topic}_test.cpp LIBS vcl LABELS vcl)
endforeach()
# Colour conversion is private to the library; its test reads the private header.
target_link_libraries(vcl_graphics_test PRIVATE vcl_private_headers)
