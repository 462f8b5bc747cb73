# moc without the compiler's own include folders. CMake hands moc every include folder of a target, the
# compiler's implicit ones too, and moc then reads the C++ standard library's headers behind every Qt
# header it follows: two thirds of each of its runs, for output that is the same without them (moc looks
# only for the Qt macros, and passes over an include it does not find). Each run goes through a small
# script that leaves those folders out.
include_guard(GLOBAL)

function(tarsin_moc_without_system_headers)
    get_target_property(moc Qt6::moc LOCATION)
    if(NOT moc OR NOT CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
        return()
    endif()
    set(patterns)
    foreach(dir ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
        list(APPEND patterns "-I${dir}")
    endforeach()
    list(JOIN patterns "|" patterns)
    set(script ${CMAKE_BINARY_DIR}/tarsin-moc.sh)
    file(WRITE ${script}.in "#!/bin/sh
# Runs ${moc} without the compiler's own include folders (cmake/TarsinMoc.cmake).
n=$#
while [ \"$n\" -gt 0 ]; do
    argument=$1
    shift
    n=$((n - 1))
    case $argument in
    ${patterns}) ;;
    *) set -- \"$@\" \"$argument\" ;;
    esac
done
exec ${moc} \"$@\"
")
    file(COPY_FILE ${script}.in ${script} ONLY_IF_DIFFERENT)
    file(CHMOD ${script} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
        WORLD_EXECUTE)
    _tarsin_use_moc_script(${CMAKE_SOURCE_DIR} ${script})
endfunction()

function(_tarsin_use_moc_script dir script)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(automoc ${target} AUTOMOC)
        if(automoc)
            set_property(TARGET ${target} PROPERTY AUTOMOC_EXECUTABLE ${script})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        _tarsin_use_moc_script(${subdir} ${script})
    endforeach()
endfunction()
