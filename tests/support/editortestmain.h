#pragma once

// The main of a test that looks at the editor's windows as the editor shows them: the application presents
// itself as the editor's main makes it, and keeps the desktop's resolution and scale. QTEST_MAIN would pin
// fonts to 96 dpi, which the editor never does.

#include "desktopidentity.h"

#include <QApplication>
#include <QTest>

#define TARSIN_EDITOR_TEST_MAIN(TestObject)                                                                  \
    int main(int argc, char* argv[])                                                                         \
    {                                                                                                        \
        QApplication app(argc, argv);                                                                        \
        DesktopIdentity::apply();                                                                            \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
