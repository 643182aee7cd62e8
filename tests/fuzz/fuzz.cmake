# The fuzz targets: each is one LLVMFuzzerTestOneInput linked with the object
# libraries the station is built from, so the fuzzer exercises the very code
# the window runs. Every target is built twice:
#   <name>_replay  (always): runs the committed seeds and found inputs once,
#                  as an ordinary test in every build
#   <name>_fuzzer  (FREEZE_FUZZ=ON, clang only): the libFuzzer program
option(FREEZE_FUZZ "Build the libFuzzer targets (clang)" OFF)
if(FREEZE_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "FREEZE_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()

set(fuzz_dir ${CMAKE_CURRENT_LIST_DIR})

# The code under test carries the fuzzer's coverage marks in a fuzz build.
if(FREEZE_FUZZ)
  foreach(lib measurements vcl_core cepci32_picture)
    target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
  endforeach()
endif()

# freeze_fuzz_target(NAME SOURCE LIBS libs...)
function(freeze_fuzz_target name source)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  set(variants ${name}_replay)
  if(FREEZE_FUZZ)
    list(APPEND variants ${name}_fuzzer)
  endif()
  foreach(target ${variants})
    add_executable(${target} ${source})
    target_include_directories(${target} PRIVATE ${fuzz_dir})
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

freeze_fuzz_target(spacer_count ${fuzz_dir}/SpacerCountFuzzer.cpp LIBS measurements vcl_core)

# The picture the search reads through is the tests' cross picture.
freeze_fuzz_target(cross_locate ${fuzz_dir}/CrossLocateFuzzer.cpp LIBS measurements vcl_core)
target_include_directories(cross_locate_replay PRIVATE ${PROJECT_SOURCE_DIR}/tests)
if(FREEZE_FUZZ)
  target_include_directories(cross_locate_fuzzer PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()

freeze_fuzz_target(form_reader ${fuzz_dir}/FormReaderFuzzer.cpp LIBS vcl_core)

# The card library's own decoder target.
freeze_fuzz_target(picture_file ${PROJECT_SOURCE_DIR}/platform/cepci32/src/fuzz/PictureFuzzer.cpp LIBS cepci32_picture)
