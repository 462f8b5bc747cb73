tarsin_add_benchmark(bench_sysex SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_sysex.cpp LIBS tarsin_device tarsin_fwgen)
target_compile_definitions(bench_sysex PRIVATE TARSIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
