#pragma once

#include <QObject>

#include <signal.h>

class QSocketNotifier;

// SIGTERM and SIGINT as requests on the main thread, so that they end the editor as a close of its window
// does instead of at once. The handler does nothing but write the signal's number into a pipe (write() is
// safe there); a socket notifier reads it in the event loop and emits sigEnd. One object at a time; it
// puts the earlier handlers back when it goes.
class UnixSignals : public QObject
{
    Q_OBJECT

public:
    explicit UnixSignals(QObject* parent = nullptr);
    ~UnixSignals() override;
    UnixSignals(const UnixSignals&) = delete;
    UnixSignals& operator=(const UnixSignals&) = delete;

    // False when the pipe or a handler could not be set up; the signals then end the editor as before.
    bool isWatching() const { return notifier != nullptr; }

signals:
    // Once for each batch of signals read; a receiver ignores those that come while it ends.
    void sigEnd(int signalNumber);

private slots:
    void slotReadable();

private:
    static void onSignal(int signalNumber);

    int pipeEnds[2] = {-1, -1};
    QSocketNotifier* notifier = nullptr;
    struct sigaction previousTerm = {};
    struct sigaction previousInt = {};
};
