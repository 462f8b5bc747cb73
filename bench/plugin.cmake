# The forms of the widget tests serve as the nested forms here.
tarsin_add_benchmark(bench_widgetforms SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_widgetforms.cpp
    ${PROJECT_SOURCE_DIR}/tests/widgets/widgetforms.qrc LIBS tarsin_widgets)
set_target_properties(bench_widgetforms PROPERTIES AUTORCC ON)
target_compile_definitions(bench_widgetforms PRIVATE TARSIN_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
add_dependencies(bench_widgetforms uxtoolsplugin)
