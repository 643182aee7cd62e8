# The device source end to end: the real card library and v4l2src against
# the emulated capture device (v4l2-device/), preloaded into the test.
add_subdirectory(v4l2-device)

# Every test that talks to the emulated device runs with it preloaded. The
# library is built without sanitizers and sits in front of their runtimes
# in the sanitizer builds, so ASan is told not to insist on coming first.
set(fake_v4l2_env
  "LD_PRELOAD=$<TARGET_FILE:fake_v4l2>"
  "FAKE_V4L2_DEVICE=/dev/video-freeze-test"
  "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"
  "QT_QPA_PLATFORM=offscreen")

freeze_test(card_device_test SOURCES card_device_test.cpp LIBS CEPCI32 LABELS card device threads)
target_include_directories(card_device_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/v4l2-device)
add_dependencies(card_device_test fake_v4l2)
set_tests_properties(card_device_test PROPERTIES ENVIRONMENT "${fake_v4l2_env}")
