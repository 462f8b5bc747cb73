tarsin_add_benchmark(bench_presets SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_presets.cpp LIBS tarsin_model)
