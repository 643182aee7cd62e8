# The plant's results database end to end: a private PostgreSQL 15 cluster
# and rsyslogd on the shipped configuration, two stations (the real window in
# child processes, plant_station) and a freeze-measure watch writing through
# outages and crashes.
freeze_test(plant_database_test SOURCES plant_database_test.cpp LIBS vcl capture_pixels CEPCI32 LABELS plant)
add_dependencies(plant_database_test freeze-measure plant_station)
target_include_directories(plant_database_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

# The test's station: built like a test program, run only by the test above.
add_executable(plant_station plant_station.cpp)
target_link_libraries(plant_station PRIVATE inspect Qt6::Test GTest::gtest GTest::gtest_main)
target_include_directories(plant_station PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
