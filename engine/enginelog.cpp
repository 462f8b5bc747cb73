/*
 * Debug and info lines of this category are off by default.
 */
#include "enginelog.h"

Q_LOGGING_CATEGORY(lcEngine, "tarsin.engine", QtWarningMsg)
