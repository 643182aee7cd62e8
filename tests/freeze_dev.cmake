# The development command itself: `run` without a display stops at once
# with its advice (a shell script; it builds and installs nothing).
add_test(NAME freeze_dev_run_test COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/freeze_dev_run_test.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(freeze_dev_run_test PROPERTIES TIMEOUT 60 LABELS tools)
