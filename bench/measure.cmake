# freeze-measure `all` over saved pictures, run as a user runs it, against
# cat and a plain read of the same files. It times whole processes, so it
# has its own main rather than Google Benchmark's.
add_executable(freeze_measure_bench freeze_measure_bench.cpp)
target_link_libraries(freeze_measure_bench PRIVATE cepci32_static vcl)
target_compile_definitions(freeze_measure_bench PRIVATE
  FREEZE_MEASURE_PATH="$<TARGET_FILE:freeze-measure>")
add_dependencies(freeze_measure_bench freeze-measure)
