# The station's results log and picture history through the real window,
# and freeze-measure verify over the shift they record.
freeze_test(shift_record_test SOURCES shift_record_test.cpp LIBS inspect Qt6::Test PkgConfig::LIBPNG LABELS window)
add_dependencies(shift_record_test freeze-measure)
target_include_directories(shift_record_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
