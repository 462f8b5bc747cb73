/*
 * Implements the engine test rig. The recorder turns each packet the Host sends into a hex line
 * stamped with the manual clock's time and keeps its raw bytes. The rig sets its scene through the
 * Host's fields and slots, then clears the log. Scripts and single changes advance the clock
 * before passing a controller change to the Host on channel 0.
 */
#include "enginerig.h"

#include "hostkey.h"

#include <QRegularExpression>
#include <QtTest>

PacketRecorder::PacketRecorder(Host* host, const ManualClock* clock) : clock(clock)
{
    connect(host, SIGNAL(sigMidiPacketTx(MidiPacket*)), this, SLOT(slotMidiPacketTx(MidiPacket*)),
            Qt::DirectConnection);
}

void PacketRecorder::slotMidiPacketTx(MidiPacket* pkt)
{
    const QByteArray data(reinterpret_cast<const char*>(pkt->data), pkt->length);
    bytes.append(data);
    packets.append(
        QStringLiteral("%1: %2").arg(clock->now()).arg(QString::fromLatin1(data.toHex(' ').toUpper())));
}

QStringList cookingLines(const QStringList& lines)
{
    // Drops lines that start, after an optional "t: " stamp, with thresholdCheck, Borax::, borax::
    // or "[". For example "120: [x]" is dropped and "120: key on" is kept.
    static const QRegularExpression noteBook(
        QStringLiteral(R"(^(\d+: )?(thresholdCheck|Borax::|borax::|\[))"));
    QStringList out;
    for (const QString& line : lines) {
        if (!noteBook.match(line).hasMatch())
            out.append(line);
    }
    return out;
}

EngineRig::EngineRig()
{
    // A plain scene: a linear Velocity modline, key k (1 to 13) playing note 59 + k, voice A on channel 0
    // and voice B on channel 1, both in Normal mode with velocity from the key.
    host.Velocity_Modline = HMODLINE{1.0, 127, 0, 0, 0, 0};
    host.Voice_Settings_A.Channel = 0;
    host.Voice_Settings_B.Channel = 1;
    for (int k = 0; k < 13; ++k)
        host.Key_Notes[k].Note_1 = 60 + k;
    host.slotNoteModeA(QStringLiteral("Normal"));
    host.slotNoteModeB(QStringLiteral("Normal"));
    host.slotSourceVelocityA(QStringLiteral("+Velocity"));
    host.slotSourceVelocityB(QStringLiteral("+Velocity"));
    host.sceneSelected = true;
    // The setup slots above may log, so each test starts from an empty log.
    log.clear();
}

void EngineRig::cc(qint64 ms, int controller, int value)
{
    clock.advanceTo(ms);
    host.slotMidiControllerRx(0, controller, value);
}

void EngineRig::play(const QString& script)
{
    static const QRegularExpression step(QStringLiteral(R"(^(\d+):(?:(\d+)=(-?\d+)|\.)$)"));
    const QStringList steps = script.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& s : steps) {
        const QRegularExpressionMatch m = step.match(s);
        QVERIFY2(m.hasMatch(), qPrintable(QStringLiteral("bad script step ") + s));
        clock.advanceTo(m.captured(1).toLongLong());
        // Group 2 is captured only in a "t:c=v" step, so a "t:." step just moves the clock.
        if (m.hasCaptured(2))
            host.slotMidiControllerRx(0, m.captured(2).toInt(), m.captured(3).toInt());
    }
}

void EngineRig::releaseAll()
{
    for (int k = 0; k < 13; ++k) {
        if (host.keys[k]->on) {
            // Each held key k gets value 0 on controllers 40+2k and 41+2k (key 3: 46 and 47), both
            // one millisecond past the current time.
            cc(clock.now() + 1, 40 + 2 * k, 0);
            cc(clock.now(), 41 + 2 * k, 0);
        }
    }
    clock.advance(1000);
}
