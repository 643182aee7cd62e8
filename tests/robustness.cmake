# Faults, bad input and long runs: the fault matrix through the real program
# and window, the soak of the live window, the replay of the fuzz targets'
# seeds and found inputs, and (with clang) the libFuzzer targets themselves.

# Both the real program (child processes) and the real window in process.
freeze_test(fault_matrix_test SOURCES fault_matrix_test.cpp LIBS inspect Qt6::Test LABELS program window)
add_dependencies(fault_matrix_test freeze)
target_include_directories(fault_matrix_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(fault_matrix_test PROPERTIES TIMEOUT 600)

include(${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz.cmake)
