# Spacer count. Compiled from its source until the inspect library builds.
freeze_bench(spacer_count_bench
  SOURCES spacer_count_bench.cpp ${CMAKE_SOURCE_DIR}/inspect/SpacerCount.cpp)
target_include_directories(spacer_count_bench PRIVATE ${CMAKE_SOURCE_DIR}/inspect)
