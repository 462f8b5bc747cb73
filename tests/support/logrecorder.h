#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects every log line written while it lives, so a test can check what was (and was not) logged.
class LogRecorder
{
public:
    LogRecorder()
    {
        current() = this;
        previous = qInstallMessageHandler(&LogRecorder::handler);
    }
    ~LogRecorder()
    {
        qInstallMessageHandler(previous);
        current() = nullptr;
    }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    QStringList lines;

private:
    static LogRecorder*& current()
    {
        static LogRecorder* instance = nullptr;
        return instance;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (current())
            current()->lines.append(message);
    }

    QtMessageHandler previous = nullptr;
};
