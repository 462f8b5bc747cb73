#pragma once

#include <QLoggingCategory>

// The preset tree's and the preset manager's debug lines. Off unless QT_LOGGING_RULES turns
// "tarsin.model.debug" on; warnings always show.
Q_DECLARE_LOGGING_CATEGORY(lcModel)
