#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstring>
#include <functional>
#include <utility>

// Collects the log lines written while it lives, so a test can check what was (and was not) logged.
// Recorders nest: the innermost one sees a line first and hands on what it does not keep.
// The editor's debug lines are off by default; every test program turns them on (testlogging.cpp).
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

    bool contains(const QString& line) const { return lines.contains(line); }
    int count(const QString& line) const { return static_cast<int>(lines.count(line)); }
    void clear() { lines.clear(); }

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
        if (keep)
            lines.append(stamp ? stamp() + message : message);
        else if (outer)
            outer->take(type, context, message);
        else if (previous)
            previous(type, context, message);
    }

    Filter filter;
    std::function<QString()> stamp;
    LogRecorder* outer;
    QtMessageHandler previous = nullptr;
};
