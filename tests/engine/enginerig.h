#pragma once

// A Host on a manual clock with a plain scene set directly in its records, a recorder of the packets it
// sends and a capture of its log, for tests that drive the engine by scripted control changes.

#include "host.h"
#include "logrecorder.h"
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

// The lines of key cooking: without the per-value "thresholdCheck" and the note book's lines.
QStringList cookingLines(const QStringList& lines);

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
    // The engine's log, "t: text" per line.
    LogRecorder log{LogRecorder::DebugLines, [this] { return QStringLiteral("%1: ").arg(clock.now()); }};
};
