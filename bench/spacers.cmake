# Spacer count, from the inspect library the window runs, next to its floor
# and, when OpenCV is installed, next to OpenCV on the same frames. OpenCV is
# a peer for this bench only; nothing the station runs links it.
# Its floor reads in x86 vectors.
if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  return()
endif()
freeze_bench(spacer_count_bench OWN_MAIN SOURCES spacer_count_bench.cpp LIBS inspect)
find_package(OpenCV QUIET COMPONENTS core imgproc)
if(OpenCV_FOUND)
  target_compile_definitions(spacer_count_bench PRIVATE FREEZE_BENCH_OPENCV=1)
  target_include_directories(spacer_count_bench SYSTEM PRIVATE ${OpenCV_INCLUDE_DIRS})
  target_link_libraries(spacer_count_bench PRIVATE ${OpenCV_LIBS})
else()
  message(STATUS "OpenCV not found: spacer_count_bench runs without its OpenCV peer")
endif()
# The floor must be the fastest plain read: let the compiler vectorise it
# whatever the build type's optimisation level.
target_compile_options(spacer_count_bench PRIVATE -O3)
