# The plant's results database: a click's line to its row, and the rows a
# second one rsyslogd and one PostgreSQL take against PostgreSQL's own COPY.
freeze_bench(plant_database_bench OWN_MAIN SOURCES plant_database_bench.cpp LIBS record)
target_include_directories(plant_database_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(plant_database_bench PRIVATE
  FREEZE_BINARY_DIR="${PROJECT_BINARY_DIR}" FREEZE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(plant_database_bench freeze-measure)
