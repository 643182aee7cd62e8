# The GenICam camera source on the GigE Vision emulator (root: it makes its
# own network namespace): the station's CPU on it against a GStreamer
# source, and the time from a frame's last packet to its grab.
add_executable(genicam_bench genicam_bench.cpp)
target_link_libraries(genicam_bench PRIVATE cepci32_static)
target_include_directories(genicam_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
add_dependencies(genicam_bench liveview_bench)
