# Spacer count, from the inspect library the window runs.
freeze_bench(spacer_count_bench SOURCES spacer_count_bench.cpp LIBS inspect)
