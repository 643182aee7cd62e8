# The fuzz targets: each is one LLVMFuzzerTestOneInput over code compiled in
# from its source, so the fuzzer's coverage reaches exactly the code under
# test. Every target is built twice:
#   <name>_replay  (always): runs the committed seeds and found inputs once,
#                  as an ordinary test in every build
#   <name>_fuzzer  (FREEZE_FUZZ=ON, clang only): the libFuzzer program
option(FREEZE_FUZZ "Build the libFuzzer targets (clang)" OFF)
if(FREEZE_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "FREEZE_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()

set(fuzz_dir ${CMAKE_CURRENT_LIST_DIR})
set(vcl_src ${CMAKE_SOURCE_DIR}/platform/vcl/src)
set(card_src ${CMAKE_SOURCE_DIR}/platform/cepci32/src)

# freeze_fuzz_target(NAME SOURCES... [INCLUDES dirs...] [LIBS libs...])
function(freeze_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;INCLUDES;LIBS" ${ARGN})
  set(variants ${name}_replay)
  if(FREEZE_FUZZ)
    list(APPEND variants ${name}_fuzzer)
  endif()
  foreach(target ${variants})
    add_executable(${target} ${F_SOURCES})
    target_include_directories(${target} PRIVATE ${fuzz_dir} ${F_INCLUDES})
    target_link_libraries(${target} PRIVATE ${F_LIBS})
  endforeach()
  target_sources(${name}_replay PRIVATE ${fuzz_dir}/ReplayMain.cpp)
  if(FREEZE_FUZZ)
    target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
  endif()
  add_test(NAME ${name}_replay
    COMMAND ${name}_replay ${fuzz_dir}/corpus/${name} ${fuzz_dir}/regressions/${name})
  set_tests_properties(${name}_replay PROPERTIES TIMEOUT 300 LABELS fuzz)
endfunction()

freeze_fuzz_target(spacer_count
  SOURCES ${fuzz_dir}/SpacerCountFuzzer.cpp ${CMAKE_SOURCE_DIR}/inspect/SpacerCount.cpp
  INCLUDES ${CMAKE_SOURCE_DIR}/inspect ${CMAKE_SOURCE_DIR}/capture)

freeze_fuzz_target(cross_locate
  SOURCES ${fuzz_dir}/CrossLocateFuzzer.cpp ${CMAKE_SOURCE_DIR}/inspect/CrossLocate.cpp ${vcl_src}/SysUtils.cpp
  INCLUDES ${CMAKE_SOURCE_DIR}/inspect ${CMAKE_SOURCE_DIR}/capture ${CMAKE_SOURCE_DIR}/platform/vcl/include
           ${CMAKE_SOURCE_DIR}/tests)

freeze_fuzz_target(form_reader
  SOURCES ${fuzz_dir}/FormReaderFuzzer.cpp ${vcl_src}/Classes.cpp ${vcl_src}/TypInfo.cpp ${vcl_src}/FormReader.cpp
          ${vcl_src}/FormWriter.cpp ${vcl_src}/FormResources.cpp
  INCLUDES ${CMAKE_SOURCE_DIR}/platform/vcl/include ${vcl_src}
  LIBS Qt6::Core)

# The card library's own decoder target, built from its source here too.
freeze_fuzz_target(picture_file
  SOURCES ${card_src}/fuzz/PictureFuzzer.cpp ${card_src}/PictureFile.cpp ${card_src}/PictureBmp.cpp
          ${card_src}/PicturePng.cpp
  INCLUDES ${CMAKE_SOURCE_DIR}/platform/cepci32/include ${card_src}
  LIBS PkgConfig::LIBPNG)

