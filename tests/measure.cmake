# freeze-measure, the engineers' re-measuring tool, run as a child process.
# The test links the station's measurements to know what the tool must print,
# and libpng to write PNG inputs.
freeze_test(freeze_measure_test SOURCES freeze_measure_test.cpp
  LIBS inspect CEPCI32 PkgConfig::LIBPNG
  LABELS measure)
add_dependencies(freeze_measure_test freeze-measure)
target_include_directories(freeze_measure_test PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(freeze_measure_test PRIVATE FREEZE_VERSION="${PROJECT_VERSION}")
# Limits, the verdict and the CSV lines through the real binary; the CSV is
# read back with Python's csv module (tests/csv_equals_json.py).
freeze_test(freeze_measure_verdict_test SOURCES freeze_measure_verdict_test.cpp
  LIBS CEPCI32 vcl capture_pixels
  LABELS measure)
add_dependencies(freeze_measure_verdict_test freeze-measure)
target_include_directories(freeze_measure_verdict_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
