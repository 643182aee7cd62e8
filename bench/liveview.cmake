# The live picture in the real window, offscreen: frame rates, CPU and the
# time from a frame's arrival in the card library to its paint. A plain
# program that prints its figures.
add_executable(liveview_bench liveview_bench.cpp)
target_link_libraries(liveview_bench PRIVATE inspect cepci32_static)
