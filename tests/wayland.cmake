# The station on a real Wayland compositor (weston, headless), as Debian's
# desktop session runs it.
freeze_test(station_wayland_test SOURCES station_wayland_test.cpp LIBS inspect Qt6::Test LABELS wayland)
add_dependencies(station_wayland_test freeze)
target_include_directories(station_wayland_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
