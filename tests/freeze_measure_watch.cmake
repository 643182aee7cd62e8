# freeze-measure watch on the simulated card's sources, and -j against one
# thread, through the real binary.
freeze_test(freeze_measure_watch_test SOURCES freeze_measure_watch_test.cpp
  LIBS CEPCI32 vcl
  LABELS measure)
add_dependencies(freeze_measure_watch_test freeze-measure)
target_include_directories(freeze_measure_watch_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
