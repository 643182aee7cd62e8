# Spacer count, from the inspect library the window runs.
freeze_test(spacer_count_test SOURCES spacer_count_test.cpp LIBS inspect LABELS spacers)
# The station's count against the tests' own plain statement of the rule on
# random frames; the statement shares nothing with the count.
add_library(spacer_reference STATIC spacer_reference/SpacerCountReference.cpp)
target_include_directories(spacer_reference PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/spacer_reference)
target_link_libraries(spacer_count_test PRIVATE spacer_reference)
# The same tests on the count's plain loops, which stand in for its vector
# steps on targets without SSE2.
freeze_test(spacer_count_portable_test
  SOURCES spacer_count_test.cpp ${PROJECT_SOURCE_DIR}/inspect/SpacerCount.cpp
          ${PROJECT_SOURCE_DIR}/inspect/SpacerCount16.cpp
  LIBS capture_pixels cepci32_headers spacer_reference LABELS spacers)
target_include_directories(spacer_count_portable_test PRIVATE ${PROJECT_SOURCE_DIR}/inspect)
target_compile_definitions(spacer_count_portable_test PRIVATE FREEZE_SPACER_PORTABLE)
