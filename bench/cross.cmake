# Cross mark search, through the real capture control and card and through
# a stand-in picture with inlined pixel access.
freeze_bench(cross_locate_bench OWN_MAIN SOURCES cross_locate_bench.cpp LIBS inspect)
