# One precompiled header of the Qt headers that most sources include, shared by every target of the tree:
# parsing Qt's headers was most of each compile. Made with clang only (CI's compiler), which takes a
# precompiled header built with other definitions of our own as long as none of them conflicts; it carries
# QtCore's definitions only, since QtTest decides by QT_GUI_LIB and QT_WIDGETS_LIB how a test starts, and no
# application class, whose header turns qApp into a cast to itself for every source.
include_guard(GLOBAL)

function(tarsin_share_precompiled_headers)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        return()
    endif()
    file(WRITE ${CMAKE_BINARY_DIR}/tarsin_pch.cpp "// The precompiled header's own target.\n")
    add_library(tarsin_pch STATIC ${CMAKE_BINARY_DIR}/tarsin_pch.cpp)
    target_link_libraries(tarsin_pch PRIVATE Qt6::Core)
    set_target_properties(tarsin_pch PROPERTIES AUTOMOC OFF)
    target_precompile_headers(tarsin_pch PRIVATE
        <QtCore/QByteArray> <QtCore/QDir> <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QHash> <QtCore/QList>
        <QtCore/QMap> <QtCore/QObject> <QtCore/QPointer> <QtCore/QProcess> <QtCore/QString>
        <QtCore/QStringList> <QtCore/QTimer> <QtCore/QVariant> <QtCore/QVector>
        <QtGui/QColor> <QtGui/QFont> <QtGui/QImage> <QtGui/QPainter> <QtGui/QPixmap>
        <QtWidgets/QLabel> <QtWidgets/QWidget>)
    _tarsin_reuse_precompiled_headers(${CMAKE_SOURCE_DIR})
endfunction()

function(_tarsin_reuse_precompiled_headers dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(target STREQUAL "tarsin_pch" OR NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
            continue()
        endif()
        # clang refuses a precompiled header made without the coverage the fuzz targets' libraries carry.
        get_target_property(options ${target} COMPILE_OPTIONS)
        if(options MATCHES "fuzzer-no-link")
            continue()
        endif()
        set_property(TARGET ${target} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM tarsin_pch)
        add_dependencies(${target} tarsin_pch)
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        _tarsin_reuse_precompiled_headers(${subdir})
    endforeach()
endfunction()
