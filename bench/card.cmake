# Speed of the simulated card's grabs and picture decoding.
freeze_bench(card_grab_bench OWN_MAIN SOURCES card_grab_bench.cpp LIBS CEPCI32)
# The scene at each vector width reaches inside the library.
target_include_directories(card_grab_bench PRIVATE ${PROJECT_SOURCE_DIR}/platform/cepci32/src)
