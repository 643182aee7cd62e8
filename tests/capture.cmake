# The capture control against a recording card.
add_library(recording_card STATIC recording_card/RecordingCard.cpp)
target_include_directories(recording_card PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/recording_card)
target_link_libraries(recording_card PUBLIC cepci32_headers)

foreach(t capture_control_test capture_preview_test capture_settings_test)
  freeze_test(${t} SOURCES ${t}.cpp LIBS capture recording_card LABELS capture)
  target_include_directories(${t} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endforeach()
