#pragma once

#include <QLoggingCategory>

// The device link's debug lines: ports, sysex, image and firmware. Off unless QT_LOGGING_RULES turns
// "tarsin.device.debug" on; warnings always show.
Q_DECLARE_LOGGING_CATEGORY(lcDevice)
