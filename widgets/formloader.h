#pragma once

#include "widgetsexport.h"

#include <QString>

#include <memory>

class QObject;
class QUiLoader;

// Qt's form loader loads, as it is made, every plug-in in the "designer" folder below each library path:
// the system's designer plug-ins too, and those pull QtQuick and Qml into the program. A program that knows
// where its own plug-in lies names that folder once, before its first form; every loader made here then
// looks there alone. Without a folder (the form editor, which finds our plug-in on its own paths) the
// loaders are made as Qt makes them.
TARSIN_WIDGETS_EXPORT void setFormPluginFolder(const QString& folder);
TARSIN_WIDGETS_EXPORT QString formPluginFolder();

TARSIN_WIDGETS_EXPORT std::unique_ptr<QUiLoader> makeFormLoader(QObject* parent = nullptr);
