# Faults, bad input and long runs: the fault matrix through the real program
# and window, the soak of the live window, the replay of the fuzz targets'
# seeds and found inputs, and (with clang) the libFuzzer targets themselves.

# Both the real program (child processes) and the real window in process.
freeze_test(fault_matrix_test SOURCES fault_matrix_test.cpp LIBS inspect Qt6::Test LABELS program window)
add_dependencies(fault_matrix_test freeze)
target_include_directories(fault_matrix_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
# Its device rows start the program with the emulated capture device preloaded.
add_dependencies(fault_matrix_test fake_v4l2)
target_include_directories(fault_matrix_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/v4l2-device)
target_compile_definitions(fault_matrix_test PRIVATE FAKE_V4L2_LIBRARY="$<TARGET_FILE:fake_v4l2>")
set_tests_properties(fault_matrix_test PROPERTIES TIMEOUT 600)

include(${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz.cmake)

# The soak: the real window for FREEZE_SOAK_CYCLES grabs. The full run
# (label soak) takes minutes and runs on its own (tools/freeze-dev soak); the
# short one runs in every build, under LeakSanitizer in the sanitizer build
# (the quarantine kept small so freed frames do not count as growth). Under
# ThreadSanitizer a cycle is some twenty times slower, and the hand-over it
# checks happens on every cycle: 600 cycles, with a round of the operator's
# commands among them, show a race as surely as thousands would.
freeze_test(soak_test SOURCES soak_test.cpp LIBS inspect Qt6::Test LABELS soak)
target_include_directories(soak_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
set(soak_env
  "QT_QPA_PLATFORM=offscreen"
  "ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=16"
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/sanitizers/lsan.supp:print_suppressions=0")
set_tests_properties(soak_test PROPERTIES TIMEOUT 3600 ENVIRONMENT "${soak_env};FREEZE_SOAK_CYCLES=100000")
set(short_soak_cycles 5000)
if(FREEZE_SANITIZE MATCHES "thread")
  set(short_soak_cycles 600)
endif()
add_test(NAME soak_short_test COMMAND soak_test)
set_tests_properties(soak_short_test PROPERTIES TIMEOUT 900 LABELS "window;threads"
  ENVIRONMENT "${soak_env};FREEZE_SOAK_CYCLES=${short_soak_cycles}")
set_property(GLOBAL APPEND PROPERTY freeze_threaded_targets soak_test)
