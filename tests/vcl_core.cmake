# The class library's non-visual core: components, streams, threads, property
# tables and stored form descriptions. The sources are compiled in directly
# until the vcl library builds on its own.
set(vcl_core_src ${CMAKE_SOURCE_DIR}/platform/vcl/src)

freeze_test(vcl_thread_test
  SOURCES vcl_thread_test.cpp ${vcl_core_src}/Thread.cpp
  LIBS Qt6::Core
  LABELS vcl)
target_include_directories(vcl_thread_test PRIVATE ${CMAKE_SOURCE_DIR}/platform/vcl/include)

freeze_test(vcl_stream_test
  SOURCES vcl_stream_test.cpp
          ${vcl_core_src}/Classes.cpp
          ${vcl_core_src}/TypInfo.cpp
          ${vcl_core_src}/FileSystem.cpp
          ${vcl_core_src}/ReplacingFileStream.cpp
  LIBS Qt6::Core
  LABELS vcl)
target_include_directories(vcl_stream_test PRIVATE ${CMAKE_SOURCE_DIR}/platform/vcl/include)

freeze_test(vcl_formio_test
  SOURCES vcl_formio_test.cpp
          ${vcl_core_src}/Classes.cpp
          ${vcl_core_src}/TypInfo.cpp
          ${vcl_core_src}/FormReader.cpp
          ${vcl_core_src}/FormWriter.cpp
          ${vcl_core_src}/FormResources.cpp
  LIBS Qt6::Core
  LABELS vcl)
# The source folder too: the test installs the loader's parenting hook.
target_include_directories(vcl_formio_test PRIVATE ${CMAKE_SOURCE_DIR}/platform/vcl/include ${vcl_core_src})
