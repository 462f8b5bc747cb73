# Project-wide compiler flags: warnings everywhere, errors on request (CI), sanitizers and fuzzing
# coverage on request.
add_compile_options(-Wall -Wextra -Wpedantic)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # QtTest's QSKIP(message) leaves its macro's variadic part empty, which clang's -Wpedantic counts as an
    # extension.
    add_compile_options(-Wno-gnu-zero-variadic-macro-arguments)
endif()
if(TARSIN_WERROR)
    add_compile_options(-Werror)
endif()
if(TARSIN_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
# tarsin_leak_check_at_quit(<target>): the program checks for leaks as its application object ends
# (editor/leakcheckatquit.cpp says why); only under the sanitizers.
# Compiled once, linked into each.
function(tarsin_leak_check_at_quit target)
    if(NOT TARSIN_SANITIZE)
        return()
    endif()
    if(NOT TARGET tarsin_leakcheck)
        add_library(tarsin_leakcheck OBJECT ${PROJECT_SOURCE_DIR}/editor/leakcheckatquit.cpp)
        target_link_libraries(tarsin_leakcheck PRIVATE Qt6::Core)
        set_target_properties(tarsin_leakcheck PROPERTIES AUTOMOC OFF)
    endif()
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:tarsin_leakcheck>)
endfunction()
if(TARSIN_FUZZ)
    # Every library carries the sanitizers, and those that the fuzz targets link carry libFuzzer's coverage
    # too (fuzz/CMakeLists.txt).
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
if(TARSIN_SANITIZE OR TARSIN_FUZZ)
    # Nobody steps through these trees in a debugger: their reports need files and lines only, and full
    # debug information made most of their build time and size.
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        add_compile_options(-gline-tables-only)
    else()
        add_compile_options(-g1)
    endif()
endif()
# lld links the many test programs in a fraction of the default linker's time.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld TARSIN_HAVE_LLD)
if(TARSIN_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()
# Qt's textual SIGNAL()/SLOT() connections stay available; no implicit casts from char*.
add_compile_definitions(QT_NO_FOREACH)
