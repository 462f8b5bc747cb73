# The JACK figures need jackd; without it those benchmarks report that they were skipped.
tarsin_add_benchmark(bench_midi SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_midi.cpp LIBS tarsin_device)
target_include_directories(bench_midi PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
