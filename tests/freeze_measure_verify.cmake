# freeze-measure verify over hand-written results logs, the real binary run
# as a child process.
freeze_test(freeze_measure_verify_test SOURCES freeze_measure_verify_test.cpp LIBS record LABELS measure)
add_dependencies(freeze_measure_verify_test freeze-measure)
target_include_directories(freeze_measure_verify_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
