# Where the installed pieces go and how they find each other. The editor looks for plug-ins in
# "<bin>/../Plugins", so the designer plug-in lives in "Plugins/designer" beside the binary folder; the
# editor and the plug-in reach the widget library through run paths relative to their own location.
include_guard(GLOBAL)
include(GNUInstallDirs)

cmake_path(GET CMAKE_INSTALL_BINDIR PARENT_PATH _tarsin_bin_parent)
cmake_path(APPEND _tarsin_bin_parent "Plugins" "designer" OUTPUT_VARIABLE TARSIN_INSTALL_PLUGINDIR)

# tarsin_set_install_rpath(<target> <install dir of the target, relative to the prefix>)
function(tarsin_set_install_rpath target dir)
    file(RELATIVE_PATH rel "/prefix/${dir}" "/prefix/${CMAKE_INSTALL_LIBDIR}")
    if(rel STREQUAL "")
        set(rel ".")
    endif()
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${rel}")
endfunction()
