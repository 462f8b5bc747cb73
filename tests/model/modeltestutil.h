/*
 * Sends every Qt log message into the lines list of the LogCapture that is alive, by installing a
 * handler for the capture's lifetime, so tests can look for exact messages.
 */
#ifndef MODELTESTUTIL_H
#define MODELTESTUTIL_H

#include "presettree.h"

#include <QStringList>
#include <QTest>

// Collects every log line while alive; tests check the lines they care about.
class LogCapture
{
public:
    LogCapture()
    {
        current() = this;
        previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& msg) { current()->lines.append(msg); });
    }
    ~LogCapture()
    {
        // Puts back the handler that was installed before this capture, then clears the static
        // slot.
        qInstallMessageHandler(previous);
        current() = nullptr;
    }
    bool contains(const QString& line) const { return lines.contains(line); }
    int count(const QString& line) const { return static_cast<int>(lines.count(line)); }

    QStringList lines;

private:
    static LogCapture*& current()
    {
        // A lambda with no captures cannot hold this, so the handler reaches the live capture
        // through this one static slot.
        static LogCapture* capture = nullptr;
        return capture;
    }
    QtMessageHandler previous = nullptr;
};

#endif // MODELTESTUTIL_H
