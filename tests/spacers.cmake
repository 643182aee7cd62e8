# Spacer count, from the inspect library the window runs.
freeze_test(spacer_count_test SOURCES spacer_count_test.cpp LIBS inspect LABELS spacers)
