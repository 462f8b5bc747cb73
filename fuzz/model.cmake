# The preset document's reader, tree builder, split, export and writer on arbitrary bytes. The sources
# are compiled into the target so that libFuzzer's coverage reaches them.
find_package(nlohmann_json 3 REQUIRED)
tarsin_add_fuzzer(fuzz_preset_document
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_preset_document.cpp
            ${PROJECT_SOURCE_DIR}/model/treeitem.cpp
            ${PROJECT_SOURCE_DIR}/model/treebuilder.cpp
            ${PROJECT_SOURCE_DIR}/model/jsonreader.cpp
            ${PROJECT_SOURCE_DIR}/model/jsonwriter.cpp
    LIBS Qt6::Core nlohmann_json::nlohmann_json)
target_include_directories(fuzz_preset_document PRIVATE ${PROJECT_SOURCE_DIR}/model)
