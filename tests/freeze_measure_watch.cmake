# freeze-measure watch on the simulated card's sources, and -j against one
# thread, through the real binary (in the ThreadSanitizer build the tool's
# own threads are checked: -j's workers, watch's marked-frame writer).
freeze_test(freeze_measure_watch_test SOURCES freeze_measure_watch_test.cpp
  LIBS CEPCI32 vcl capture_pixels
  LABELS measure threads)
add_dependencies(freeze_measure_watch_test freeze-measure)
target_include_directories(freeze_measure_watch_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
