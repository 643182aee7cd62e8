# Spacer count. Compiled from its source until the inspect library builds.
freeze_test(spacer_count_test
  SOURCES spacer_count_test.cpp ${CMAKE_SOURCE_DIR}/inspect/SpacerCount.cpp)
target_include_directories(spacer_count_test PRIVATE ${CMAKE_SOURCE_DIR}/inspect)
