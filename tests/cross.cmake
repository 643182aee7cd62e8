# Cross mark search and the number-to-text conversions it shows with, from
# the libraries the window runs.
freeze_test(sysutils_test SOURCES sysutils_test.cpp LIBS vcl LABELS cross)
freeze_test(cross_locate_test SOURCES cross_locate_test.cpp LIBS inspect LABELS cross)
# The search on frames of the simulated card's scene, against its truth.
freeze_test(cross_scene_test SOURCES cross_scene_test.cpp LIBS inspect LABELS cross)
