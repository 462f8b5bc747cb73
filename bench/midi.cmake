# The JACK figures need jackd; without it those benchmarks report that they were skipped.
tarsin_add_benchmark(bench_midi SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_midi.cpp LIBS tarsin_device)
target_include_directories(bench_midi PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)

# A hundred plug-ins and pull-outs of tarsin-sim over JACK; shares the rig of tests/tools/tst_simhotplug.
tarsin_add_benchmark(bench_hotplug SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_hotplug.cpp
    ${PROJECT_SOURCE_DIR}/tests/tools/hotplugrig.cpp ${PROJECT_SOURCE_DIR}/tests/tools/simprocess.cpp
    LIBS tarsin_device Qt6::Test)
target_include_directories(bench_hotplug PRIVATE ${PROJECT_SOURCE_DIR}/tests/support ${PROJECT_SOURCE_DIR}/tests/tools)
target_compile_definitions(bench_hotplug PRIVATE TARSIN_SIM_PATH="$<TARGET_FILE:tarsin-sim>")
add_dependencies(bench_hotplug tarsin-sim)
