# The simulated device's sysex reader, compiled into the target so that the fuzzer sees its branches.
tarsin_add_fuzzer(fuzz_simsysex
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_simsysex.cpp ${PROJECT_SOURCE_DIR}/tools/simsysexcodec.cpp
    LIBS Qt6::Core)
target_include_directories(fuzz_simsysex PRIVATE ${PROJECT_SOURCE_DIR}/tools)
