# The port entry's receive path and the ALSA byte translation on arbitrary bytes. The sources are compiled
# into the target (with only the in-process backend) so that libFuzzer's coverage reaches them.
tarsin_add_fuzzer(fuzz_midireceive
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_midireceive.cpp
            ${PROJECT_SOURCE_DIR}/device/deviceioentry.cpp
            ${PROJECT_SOURCE_DIR}/device/midiportmanager.cpp
            ${PROJECT_SOURCE_DIR}/device/endpointname.cpp
            ${PROJECT_SOURCE_DIR}/midi/midibackend.cpp
            ${PROJECT_SOURCE_DIR}/midi/midivirtualbackend.cpp
            ${PROJECT_SOURCE_DIR}/midi/midialsaevent.cpp
    LIBS Qt6::Core PkgConfig::ALSA)
target_include_directories(fuzz_midireceive PRIVATE ${PROJECT_SOURCE_DIR}/device ${PROJECT_SOURCE_DIR}/midi)
