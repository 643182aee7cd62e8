# The class library's visual half on Qt Widgets: the drawing call, bitmaps
# and their file form, fonts, controls, buttons, labels and scrolling forms.
# Each runs headless on the offscreen platform.
foreach(topic graphics controls form)
  freeze_test(vcl_${topic}_test SOURCES vcl_${topic}_test.cpp LIBS vcl LABELS vcl)
  # The source folder too: colour conversion is private to the library.
  target_include_directories(vcl_${topic}_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/vcl/src)
endforeach()
