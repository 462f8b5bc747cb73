/*
 * Defines the declared category; QtWarningMsg drops debug and info lines by default.
 */
#include "widgetslog.h"

Q_LOGGING_CATEGORY(lcWidgets, "tarsin.widgets", QtWarningMsg)
