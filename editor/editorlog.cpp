/*
 * Both categories let warnings and worse through by default, debug lines off.
 */
#include "editorlog.h"

Q_LOGGING_CATEGORY(lcEditor, "tarsin.editor", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFonts, "tarsin.editor.fonts", QtWarningMsg)
