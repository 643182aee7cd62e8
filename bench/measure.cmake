# freeze-measure `all` over saved pictures, run as a user runs it, against
# cat and a plain read of the same files, inside the bench and as a process
# of its own. It times whole processes, so it has its own main rather than
# Google Benchmark's.
add_executable(freeze_measure_read_floor freeze_measure_read_floor.cpp)
find_package(Threads REQUIRED)
target_link_libraries(freeze_measure_read_floor PRIVATE Threads::Threads)
add_executable(freeze_measure_bench freeze_measure_bench.cpp)
target_link_libraries(freeze_measure_bench PRIVATE cepci32_static vcl Threads::Threads)
target_compile_definitions(freeze_measure_bench PRIVATE
  FREEZE_MEASURE_PATH="$<TARGET_FILE:freeze-measure>"
  FREEZE_MEASURE_READ_FLOOR_PATH="$<TARGET_FILE:freeze_measure_read_floor>")
add_dependencies(freeze_measure_bench freeze-measure freeze_measure_read_floor)
