# The sysex decoders on arbitrary bytes. Their sources are compiled into the target so that libFuzzer's
# coverage reaches them.
tarsin_add_fuzzer(fuzz_sysex_decoders
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_sysex_decoders.cpp
            ${PROJECT_SOURCE_DIR}/device/sysexdata.cpp
            ${PROJECT_SOURCE_DIR}/device/sysexstream.cpp
            ${PROJECT_SOURCE_DIR}/device/sysexencoder.cpp
    LIBS Qt6::Core)
target_include_directories(fuzz_sysex_decoders PRIVATE ${PROJECT_SOURCE_DIR}/device)
