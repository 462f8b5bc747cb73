#include <QCoreApplication>
#include <QLoggingCategory>

// The editor's debug lines are off unless asked for; the tests read them, so every test program asks.
// QT_LOGGING_RULES still has the last word. The listing of the system's fonts no test reads, and it is made
// only when asked for.
static void turnOnDebugLines()
{
    QLoggingCategory::setFilterRules(QStringLiteral("tarsin.*.debug=true\ntarsin.editor.fonts.debug=false"));
}
Q_COREAPP_STARTUP_FUNCTION(turnOnDebugLines)
