/*
 * Defines the category; QtWarningMsg leaves its debug and info lines disabled by default.
 */
#include "modellog.h"

Q_LOGGING_CATEGORY(lcModel, "tarsin.model", QtWarningMsg)
