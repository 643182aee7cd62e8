# Tests of the simulated card library.
freeze_test(card_contract_test SOURCES card_contract_test.cpp LIBS CEPCI32)
freeze_test(card_scene_test SOURCES card_scene_test.cpp LIBS CEPCI32)
freeze_test(card_file_test SOURCES card_file_test.cpp LIBS CEPCI32 PkgConfig::LIBPNG)
freeze_test(card_environment_test SOURCES card_environment_test.cpp LIBS CEPCI32)
freeze_test(card_settings_test SOURCES card_settings_test.cpp LIBS CEPCI32)

# The scene's frames against a plain rendering of it, and its vector
# kernels, at each width the processor runs: reaches inside the library.
freeze_test(card_scene_render_test SOURCES card_scene_render_test.cpp LIBS CEPCI32)
target_include_directories(card_scene_render_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/cepci32/src)

# The scene against the spacer count the window runs.
freeze_test(card_spacer_scene_test SOURCES card_spacer_scene_test.cpp LIBS CEPCI32 inspect)

# The live sources on real GStreamer pipelines (videotestsrc, files the test
# makes with gst-launch-1.0); no capture device needed.
freeze_test(card_gst_test SOURCES card_gst_test.cpp LIBS CEPCI32 LABELS card threads)

# The live grab's row packing at each width the processor runs: reaches
# inside the library.
freeze_test(card_bgrx_rows_test SOURCES card_bgrx_rows_test.cpp LIBS CEPCI32)
target_include_directories(card_bgrx_rows_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/cepci32/src)

# Shape changes racing the live pipeline's own threads, under a busy load.
freeze_test(card_live_shape_test SOURCES card_live_shape_test.cpp LIBS CEPCI32 LABELS card threads)

# The shared library alone: GStreamer (and Aravis, for a camera) come from
# its live-sources modules, loaded at the first live source.
freeze_test(card_live_module_test SOURCES card_live_module_test.cpp LIBS CEPCI32 ${CMAKE_DL_LIBS} SHARED_CARD
  LABELS card threads)

# The test seam (cepci32/Testing.h) is built into the static library only:
# the shared library holds none of its code, not even as hidden names.
add_test(NAME card_library_holds_no_test_seam
  COMMAND sh -c "nm -C \"$1\" | grep -E 'cepci32::(currentFrameNumber|lastFrameArrival|currentSeed)' && exit 1; nm -D --defined-only \"$1\" | grep -q ' T ceInit$'"
    sh $<TARGET_FILE:CEPCI32>)
set_tests_properties(card_library_holds_no_test_seam PROPERTIES LABELS card)
