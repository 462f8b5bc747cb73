/*
 * Runs tarsin-sim as a child process and turns its standard output into a queue of lines.
 * readLines() moves each complete newline-ended line from m_partial into m_lines, and nextLine(),
 * nextLineOf() and pendingLines() take lines from the front of that queue. start() clears both
 * buffers before each launch, so lines from an earlier run never reach a new one. stop() asks the
 * program to end with SIGTERM and kills it only if it does not end in time; the destructor calls
 * stop().
 */
#include "simprocess.h"

#include <QDeadlineTimer>
#include <QtTest>

bool SimProcess::start(const QStringList& arguments, QString* error)
{
    // A server that is still busy with the clients of the test before may refuse a new client for a
    // moment; the program then ends at once with exit code 1, and starting it again succeeds.
    const QDeadlineTimer deadline(30000);
    for (;;) {
        m_lines.clear();
        m_partial.clear();
        // Standard error goes straight to the test's own standard error, so only standard output
        // is split into lines.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(TARSIN_SIM_PATH), arguments);
        if (!m_process.waitForStarted(5000)) {
            *error = m_process.errorString();
            return false;
        }
        // An empty result here means the 15 s ran out or the program ended without printing a
        // line.
        const QString ready = nextLine(15000);
        if (ready.startsWith(QLatin1String("ready ")))
            return true;
        // Only a program that has already exited with code 1 counts as refused; any other failure,
        // or a program that hangs, ends start() with an error. The exit code is read before stop()
        // runs.
        const bool refused = m_process.state() == QProcess::NotRunning && m_process.exitCode() == 1;
        stop();
        if (!refused || deadline.hasExpired()) {
            *error = QStringLiteral("tarsin-sim did not get ready (%1)").arg(ready);
            return false;
        }
        // qWait keeps the event loop running during the pause between attempts.
        QTest::qWait(200);
    }
}

void SimProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // The editor's side goes on while the device closes, as it does when the device is pulled out.
    if (!QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, 5000)) {
        // Reached only when the program is still running after 5 s of waiting for SIGTERM to take
        // effect.
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

void SimProcess::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

void SimProcess::readLines()
{
    // Bytes after the last newline stay in m_partial until the rest arrives; for example "ab\ncd"
    // queues "ab" and keeps "cd".
    m_partial += m_process.readAllStandardOutput();
    int end = 0;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_partial.left(end));
        m_partial.remove(0, end + 1);
    }
}

QString SimProcess::nextLine(int timeoutMs)
{
    readLines();
    // qWaitFor keeps processing events while it waits, so new output can be read, and it stops
    // early once the program has ended.
    if (m_lines.isEmpty()) {
        (void)QTest::qWaitFor(
            [this] {
                readLines();
                return !m_lines.isEmpty() || m_process.state() == QProcess::NotRunning;
            },
            timeoutMs);
    }
    // A line the program printed empty cannot be told apart from a timeout.
    return m_lines.isEmpty() ? QString() : m_lines.takeFirst();
}

QString SimProcess::nextLineOf(const QString& kind, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // The remaining time is clamped at zero, so once the deadline has passed only lines
        // already buffered are looked at.
        const QString line = nextLine(int(qMax<qint64>(deadline.remainingTime(), 0)));
        // Kind "image" matches "image" and "image w=3" but not "images".
        if (line.isEmpty() || line.startsWith(kind + QLatin1Char(' ')) || line == kind)
            return line;
    }
}

QString SimProcess::field(const QString& line, const QString& key)
{
    for (const QString& part : line.split(QLatin1Char(' '))) {
        // The first matching word wins; for example field("image w=3 h=4", "h") gives "4", and a
        // missing key gives an empty text.
        if (part.startsWith(key + QLatin1Char('=')))
            return part.mid(key.size() + 1);
    }
    return {};
}

QStringList SimProcess::pendingLines()
{
    readLines();
    QStringList lines = m_lines;
    m_lines.clear();
    return lines;
}
