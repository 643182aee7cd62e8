# freeze-measure watch's work per frame against the frame period, and -j
# through the real tool against a plain read of the same files on as many
# threads, inside the bench and as a process (measure.cmake's floor program).
freeze_bench(freeze_measure_watch_bench OWN_MAIN SOURCES freeze_measure_watch_bench.cpp LIBS freeze-measure-parts)
target_compile_definitions(freeze_measure_watch_bench PRIVATE FREEZE_BINARY_DIR="${PROJECT_BINARY_DIR}"
  FREEZE_MEASURE_READ_FLOOR_PATH="$<TARGET_FILE:freeze_measure_read_floor>")
add_dependencies(freeze_measure_watch_bench freeze-measure freeze_measure_read_floor)
