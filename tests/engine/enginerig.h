#pragma once

// A Host on a manual clock with a plain scene set directly in its records, a recorder of the packets it
// sends and a capture of its log, for tests that drive the engine by scripted control changes.

#include "host.h"
#include "manualclock.h"
#include "menus.h"

#include <QObject>
#include <QStringList>

// Copies every packet within the emission (the packet lives only that long), with the clock's time.
class PacketRecorder : public QObject
{
    Q_OBJECT

public:
    PacketRecorder(Host* host, const ManualClock* clock);

    // "t: 90 3C 5A" per packet.
    QStringList packets;
    // The raw bytes of each packet.
    QList<QByteArray> bytes;

public slots:
    void slotMidiPacketTx(MidiPacket* pkt);

private:
    const ManualClock* clock;
};

// Collects the debug lines that print as their bare text (the engine's log) while it exists.
class LogCapture
{
public:
    explicit LogCapture(const ManualClock* clock = nullptr);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line, "t: text" when a clock was given.
    QStringList lines;
    // The lines of key cooking: without the per-value "thresholdCheck" and the note book's lines.
    QStringList cookingLines() const;
    void clear() { lines.clear(); }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& msg);
    static LogCapture* active;
    const ManualClock* clock;
    QtMessageHandler previous;
};

class EngineRig
{
public:
    EngineRig();

    // Runs a script of blank-separated steps: "t:c=v" sends controller c with value v at t ms, "t:."
    // only lets the clock reach t ms. Timers due at or before a step's time fire before it.
    void play(const QString& script);
    void cc(qint64 ms, int controller, int value);
    // Every key released, and the clock run on until every timer has fired.
    void releaseAll();

    Menus menus;
    ManualClock clock;
    Host host{nullptr, &clock};
    PacketRecorder recorder{&host, &clock};
    LogCapture log{&clock};
};
