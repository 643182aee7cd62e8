# Cross mark search through pixel access shaped like the capture control's.
freeze_bench(cross_locate_bench
  SOURCES cross_locate_bench.cpp
          ${CMAKE_SOURCE_DIR}/inspect/CrossLocate.cpp
          ${CMAKE_SOURCE_DIR}/platform/vcl/src/SysUtils.cpp)
target_include_directories(cross_locate_bench PRIVATE
  ${CMAKE_SOURCE_DIR}/capture
  ${CMAKE_SOURCE_DIR}/inspect
  ${CMAKE_SOURCE_DIR}/platform/vcl/include)
