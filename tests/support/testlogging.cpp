#include <QCoreApplication>
#include <QLoggingCategory>

// The editor's debug lines are off unless asked for; the tests read them, so every test program asks.
// QT_LOGGING_RULES still has the last word.
static void turnOnDebugLines()
{
    QLoggingCategory::setFilterRules(QStringLiteral("tarsin.*.debug=true"));
}
Q_COREAPP_STARTUP_FUNCTION(turnOnDebugLines)
