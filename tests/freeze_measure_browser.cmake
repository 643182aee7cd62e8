# The --report page in headless chromium: labelled on its own, so the plain
# unit tests never need a browser and `ctest -L browser` runs just this.
freeze_test(freeze_measure_browser_test SOURCES freeze_measure_browser_test.cpp
  LIBS CEPCI32 vcl capture_pixels
  LABELS browser)
add_dependencies(freeze_measure_browser_test freeze-measure)
target_include_directories(freeze_measure_browser_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
