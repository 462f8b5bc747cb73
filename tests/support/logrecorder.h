#pragma once

#include <QCoreApplication>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QtGlobal>

#include <cstring>
#include <functional>
#include <mutex>
#include <utility>

// Collects the log lines written while it lives, so a test can check what was (and was not) logged.
// Recorders nest: the innermost one sees a line first and hands on what it does not keep.
// The editor's debug lines are off by default; every test program turns them on (testlogging.cpp).
// Lines may come from any thread (libjack's, a backend's own): a test that reads them while such threads run
// reads them through the locked accessors (snapshot(), matching(), offMainThread()).
class LogRecorder
{
public:
    enum Filter
    {
        // Every line, whatever its level or category.
        AllLines,
        // Only the editor's own debug lines (the "tarsin." categories). Others go on to the handler that
        // was there before.
        DebugLines,
    };
    // The stamp, when given, is put before each kept line (a test clock's "t: ").
    explicit LogRecorder(Filter filter = AllLines, std::function<QString()> stamp = {})
        : filter(filter), stamp(std::move(stamp)), outer(current())
    {
        current() = this;
        previous = qInstallMessageHandler(&LogRecorder::handler);
    }
    ~LogRecorder()
    {
        qInstallMessageHandler(previous);
        current() = outer;
    }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    bool contains(const QString& line) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lines.contains(line);
    }
    int count(const QString& line) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(lines.count(line));
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.clear();
        offMain = 0;
    }
    QStringList snapshot() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
    // How many of the kept lines match `pattern`.
    int matching(const QString& pattern) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(lines.filter(QRegularExpression(pattern)).size());
    }
    // How many of the kept lines were written on a thread other than the application's.
    int offMainThread() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return offMain;
    }

    QStringList lines;

private:
    static LogRecorder*& current()
    {
        static LogRecorder* instance = nullptr;
        return instance;
    }
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (current())
            current()->take(type, context, message);
    }
    void take(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        const bool keep = filter == AllLines || (type == QtDebugMsg && context.category &&
                                                 std::strncmp(context.category, "tarsin.", 7) == 0);
        if (keep) {
            const bool offMainThread = QCoreApplication::instance() &&
                                       QThread::currentThread() != QCoreApplication::instance()->thread();
            std::lock_guard<std::mutex> lock(mutex);
            lines.append(stamp ? stamp() + message : message);
            offMain += offMainThread ? 1 : 0;
        } else if (outer)
            outer->take(type, context, message);
        else if (previous)
            previous(type, context, message);
    }

    Filter filter;
    std::function<QString()> stamp;
    LogRecorder* outer;
    QtMessageHandler previous = nullptr;
    mutable std::mutex mutex;
    int offMain = 0;
};
