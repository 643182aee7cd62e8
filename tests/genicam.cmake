# The GenICam camera source against the GigE Vision emulator
# (arv-fake-gv-camera-0.8 from aravis-tools). Each test program moves
# itself into a network namespace of its own holding only its loopback
# (genicam_emulator.h), so it needs root, as CI has.
freeze_test(card_genicam_test SOURCES card_genicam_test.cpp LIBS CEPCI32 PkgConfig::ARAVIS LABELS card genicam threads)

# The station's window and program, and freeze-measure watch, on the emulator.
freeze_test(station_genicam_test SOURCES station_genicam_test.cpp LIBS inspect Qt6::Test PkgConfig::ARAVIS LABELS program window genicam)
add_dependencies(station_genicam_test freeze freeze-measure)
target_include_directories(station_genicam_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

# The camera stream's frame numbers from its frame ids: reaches inside the
# library.
freeze_test(card_camera_numbers_test SOURCES card_camera_numbers_test.cpp LIBS CEPCI32 LABELS card genicam)
target_include_directories(card_camera_numbers_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/cepci32/src)
