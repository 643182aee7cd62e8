# The station's window and program.
freeze_test(freeze_program_test SOURCES freeze_program_test.cpp LABELS program)
add_dependencies(freeze_program_test freeze)
target_include_directories(freeze_program_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
