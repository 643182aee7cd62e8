# Cross mark search through pixel access shaped like the capture control's.
freeze_bench(cross_locate_bench SOURCES cross_locate_bench.cpp LIBS inspect)
