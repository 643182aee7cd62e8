# The station's window and program.
freeze_test(freeze_program_test SOURCES freeze_program_test.cpp LABELS program)
add_dependencies(freeze_program_test freeze)
target_include_directories(freeze_program_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

freeze_test(inspect_window_test SOURCES inspect_window_test.cpp LIBS inspect Qt6::Test LABELS window)
target_include_directories(inspect_window_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

freeze_test(desktop_drive_test SOURCES desktop_drive_test.cpp LIBS inspect)
target_include_directories(desktop_drive_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
