# Installs the build into a scratch prefix and checks that the pieces find each other there: the
# plug-in loads from "<prefix>/Plugins/designer" in a program that does not link the widget library,
# and takes that library from the prefix, not from the build tree.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DPROBE=... -DLIBDIR=... -P checkinstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "install failed:\n${out}")
endif()

set(plugin "${PREFIX}/Plugins/designer/libuxtoolsplugin.so")
if(NOT EXISTS "${plugin}")
    message(FATAL_ERROR "no plug-in at ${plugin}")
endif()
if(NOT EXISTS "${PREFIX}/${LIBDIR}/libtarsin_widgets.so")
    message(FATAL_ERROR "no widget library in ${PREFIX}/${LIBDIR}")
endif()

set(ENV{LD_LIBRARY_PATH} "")
set(ENV{QT_QPA_PLATFORM} "offscreen")
execute_process(COMMAND "${PROBE}" "${plugin}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "${out}")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the installed plug-in does not load:\n${out}${err}")
endif()
string(FIND "${out}" "library ${PREFIX}/${LIBDIR}/libtarsin_widgets.so" at)
if(at LESS 0)
    message(FATAL_ERROR "the installed plug-in did not take the widget library from ${PREFIX}/${LIBDIR}")
endif()

# The editor, once installed beside them, must resolve the same library from the prefix.
set(editor "${PREFIX}/bin/tarsin-editor")
if(EXISTS "${editor}")
    execute_process(COMMAND ldd "${editor}" OUTPUT_VARIABLE deps)
    # An editor that calls nothing of the library yet does not load it at all (--as-needed).
    if(deps MATCHES "libtarsin_widgets[^ ]* => ([^ ]+)")
        file(REAL_PATH "${CMAKE_MATCH_1}" resolved)
        file(REAL_PATH "${PREFIX}/${LIBDIR}/libtarsin_widgets.so" expected)
        if(NOT resolved STREQUAL expected)
            message(FATAL_ERROR "the installed editor resolves the widget library elsewhere: ${resolved}")
        endif()
    endif()
endif()
file(REMOVE_RECURSE "${PREFIX}")
