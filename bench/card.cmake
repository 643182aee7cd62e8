# Speed of the simulated card's grabs and picture decoding.
freeze_bench(card_grab_bench SOURCES card_grab_bench.cpp LIBS CEPCI32)
