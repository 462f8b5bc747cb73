/*
 * Defines the device link's logging category, with warnings and above shown by default.
 */
#include "devicelog.h"

Q_LOGGING_CATEGORY(lcDevice, "tarsin.device", QtWarningMsg)
