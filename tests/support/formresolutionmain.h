#pragma once

// The main of a test that looks at the editor's windows as the editor renders them: the forms' font
// resolution is set before the application object exists, as the editor's own main sets it. QTEST_MAIN would
// also pin fonts that are measured without a widget to 96 dpi, which the editor never does.

#include "formresolution.h"

#include <QApplication>
#include <QTest>

#define TARSIN_FORM_RESOLUTION_TEST_MAIN(TestObject)                                                         \
    int main(int argc, char* argv[])                                                                         \
    {                                                                                                        \
        FormResolution::prepare();                                                                           \
        QApplication app(argc, argv);                                                                        \
        FormResolution::keepDesktopFontSize();                                                               \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
