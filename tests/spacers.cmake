# Spacer count, from the inspect library the window runs.
freeze_test(spacer_count_test SOURCES spacer_count_test.cpp LIBS inspect LABELS spacers)
# The station's count against the first, plain count on random frames.
add_library(spacer_reference STATIC spacer_reference/SpacerCountReference.cpp)
target_include_directories(spacer_reference PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/spacer_reference)
target_link_libraries(spacer_reference PUBLIC inspect)
target_link_libraries(spacer_count_test PRIVATE spacer_reference)
