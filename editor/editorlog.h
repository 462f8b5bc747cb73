#pragma once

#include <QLoggingCategory>

// The editor's debug lines, and the listing of the system's fonts apart: it runs to hundreds of lines and
// costs a walk of the font database, so it is made only when its own category is on. Both are off unless
// QT_LOGGING_RULES turns "tarsin.editor.debug" or "tarsin.editor.fonts.debug" on; warnings always show.
Q_DECLARE_LOGGING_CATEGORY(lcEditor)
Q_DECLARE_LOGGING_CATEGORY(lcFonts)
