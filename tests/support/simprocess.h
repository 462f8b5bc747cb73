#pragma once

#include <QProcess>
#include <QStringList>

// tarsin-sim run as a child process: what it prints, one line per message the device received.
class SimProcess
{
public:
    ~SimProcess() { stop(); }

    // Starts the program and waits for its "ready" line; starts it again while the JACK server refuses
    // its client.
    bool start(const QStringList& arguments, QString* error);
    // Ends it as unplugging would: SIGTERM, then the wait for it to close its JACK client.
    void stop();
    // Ends it by SIGKILL, as a device client that dies: its JACK client is never closed, the server finds it
    // gone.
    void kill();

    // Waits for the next line after the ones already taken and returns it; empty after the timeout.
    QString nextLine(int timeoutMs = 10000);
    // The next line that starts with the word `kind` ("image", "firmware-query"), skipping the others; empty
    // after the timeout.
    QString nextLineOf(const QString& kind, int timeoutMs = 15000);
    // The value of key=value in one of the program's lines.
    static QString field(const QString& line, const QString& key);
    // Writes to the program's standard input.
    void write(const QByteArray& text) { m_process.write(text); }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 processId() const { return m_process.processId(); }
    // Lines printed so far and not yet taken.
    QStringList pendingLines();

private:
    void readLines();

    QProcess m_process;
    QByteArray m_partial;
    QStringList m_lines;
};
