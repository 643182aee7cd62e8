# Cross mark search and the number-to-text conversions it shows with.
# The sources are compiled in directly until the inspect and vcl libraries
# build on their own.
set(freeze_cross_includes
  ${CMAKE_SOURCE_DIR}/capture
  ${CMAKE_SOURCE_DIR}/inspect
  ${CMAKE_SOURCE_DIR}/platform/vcl/include)

freeze_test(sysutils_test
  SOURCES sysutils_test.cpp ${CMAKE_SOURCE_DIR}/platform/vcl/src/SysUtils.cpp
  LABELS cross)
target_include_directories(sysutils_test PRIVATE ${freeze_cross_includes})

freeze_test(cross_locate_test
  SOURCES cross_locate_test.cpp
          ${CMAKE_SOURCE_DIR}/inspect/CrossLocate.cpp
          ${CMAKE_SOURCE_DIR}/platform/vcl/src/SysUtils.cpp
  LABELS cross)
target_include_directories(cross_locate_test PRIVATE ${freeze_cross_includes})

# The search on frames of the simulated card's scene, against its truth.
freeze_test(cross_scene_test
  SOURCES cross_scene_test.cpp
          ${CMAKE_SOURCE_DIR}/inspect/CrossLocate.cpp
          ${CMAKE_SOURCE_DIR}/platform/vcl/src/SysUtils.cpp
  LIBS CEPCI32
  LABELS cross)
target_include_directories(cross_scene_test PRIVATE ${freeze_cross_includes})
