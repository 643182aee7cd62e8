# The live picture in the real window, offscreen: frame rates, CPU and the
# time from a frame's arrival in the card library to its paint. A plain
# program that prints its figures.
add_executable(liveview_bench liveview_bench.cpp)
target_link_libraries(liveview_bench PRIVATE inspect cepci32_static)

# The station program itself beside a plain viewer on one private X server:
# CPU, peak memory and start-up as ratios to the viewer's. The shim,
# preloaded into both, notes each one's first painted frame.
add_library(first_put_stamp MODULE FirstPutStamp.cpp)
set_target_properties(first_put_stamp PROPERTIES PREFIX "lib")
target_link_libraries(first_put_stamp PRIVATE cepci32_headers ${CMAKE_DL_LIBS})
add_executable(liveview_peer_bench liveview_peer_bench.cpp)
target_compile_definitions(liveview_peer_bench PRIVATE FREEZE_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(liveview_peer_bench freeze first_put_stamp)
