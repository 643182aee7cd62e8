# Cross mark search, through the real capture control and card and through
# a stand-in picture with inlined pixel access. The card is the shared
# library, called as the station calls it.
freeze_bench(cross_locate_bench OWN_MAIN SHARED_CARD SOURCES cross_locate_bench.cpp LIBS inspect)
