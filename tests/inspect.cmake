# The station's window and program.
freeze_test(freeze_program_test SOURCES freeze_program_test.cpp LABELS program)
add_dependencies(freeze_program_test freeze freeze_planted_png)
# The station's own PNG library's name on a stand-in, in a folder of its own
# that one program test starts the station from.
add_library(freeze_planted_png SHARED support/PlantedLibrary.c)
set_target_properties(freeze_planted_png PROPERTIES OUTPUT_NAME png16 SUFFIX ".so.16" NO_SONAME ON
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/planted FREEZE_NO_SANITIZE ON)
target_include_directories(freeze_program_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

freeze_test(inspect_window_test SOURCES inspect_window_test.cpp LIBS inspect Qt6::Test LABELS window)
target_include_directories(inspect_window_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

freeze_test(desktop_drive_test SOURCES desktop_drive_test.cpp LIBS inspect)
target_include_directories(desktop_drive_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
