#pragma once

#include <QLoggingCategory>

// The widget classes' debug lines. Off unless QT_LOGGING_RULES turns "tarsin.widgets.debug" on; warnings
// always show.
Q_DECLARE_LOGGING_CATEGORY(lcWidgets)
