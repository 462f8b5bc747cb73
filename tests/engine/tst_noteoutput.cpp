// Note output: which notes a press plays on the two voices, and that whatever leaves is valid MIDI with
// every note-on matched by its note-off.

#include "destinations_out.h"
#include "enginerig.h"
#include "hostkey.h"
#include "key_dest_modline.h"
#include "voice.h"

#include <QRandomGenerator>
#include <QtTest>

#include <functional>

using RigStep = std::function<void(EngineRig&)>;
// Registers the step type so that rows can carry a setup or change step as a QVariant and QFETCH
// can take it back out.
Q_DECLARE_METATYPE(RigStep)

class TestNoteOutput : public QObject
{
    Q_OBJECT

private slots:
    // Each test slot has a _data partner whose rows QtTest runs it over, one fresh rig per row.
    void press_data();
    void press();
    void keysUpWhenTheDeviceGoes_data();
    void keysUpWhenTheDeviceGoes();
    void awkwardScenesSendValidMatchedNotes_data();
    void awkwardScenesSendValidMatchedNotes();
};

// Key 1 (controllers 40/41) and key 2 (42/43): from a fresh engine, a press whose pressure peaks at 90 (5A)
// has its key-on at 6 ms; the release is at 30 ms.
static const QString kPress = QStringLiteral("0:40=20 5:40=90 6:40=80");
// The release sends each note-off as a note-on with velocity 00, at 30, in the same order as the
// note-ons.
static const QString kRelease = QStringLiteral("30:40=0 300:.");
// The no-op step, for rows that need no setup or no change between press and release.
static const RigStep kNothing = [](EngineRig&) {};

// Writes the given notes into the key's five note fields in order and fills the rest with -1. For
// example, {67, 60, 64} leaves 67, 60, 64, -1, -1.
static void chord(EngineRig& rig, int key, std::initializer_list<int> notes)
{
    HSTKEY& k = rig.host.Key_Notes[key];
    // Pointers to the five fields let one loop fill them, so the list is matched to Note_1 to
    // Note_5 by position.
    int* fields[5] = {&k.Note_1, &k.Note_2, &k.Note_3, &k.Note_4, &k.Note_5};
    int i = 0;
    for (int n : notes)
        *fields[i++] = n;
    // Clearing the fields past the list is needed, or notes from the rig's defaults or an earlier
    // chord would still sound.
    for (; i < 5; ++i)
        *fields[i] = -1;
}

void TestNoteOutput::press_data()
{
    QTest::addColumn<RigStep>("setup");
    QTest::addColumn<QString>("press");
    QTest::addColumn<RigStep>("change"); // between press and release
    QTest::addColumn<QString>("release");
    // Each packet is "time: status pitch velocity" in hex, and the list must match the recording
    // exactly, order included.
    QTest::addColumn<QStringList>("packets");

    // The notes are listed as 67, 60, 64 but leave in pitch order, 3C 40 43. All of voice A's
    // notes come first, then voice B's, and the note-offs follow the same order.
    QTest::newRow("chord on voice A, then voice B") << RigStep([](EngineRig& r) {
        chord(r, 0, {67, 60, 64});
    }) << kPress << kNothing << kRelease << QStringList{"6: 90 3C 5A",  "6: 90 40 5A",  "6: 90 43 5A",
                                                        "6: 91 3C 5A",  "6: 91 40 5A",  "6: 91 43 5A",
                                                        "30: 90 3C 00", "30: 90 40 00", "30: 90 43 00",
                                                        "30: 91 3C 00", "30: 91 40 00", "30: 91 43 00"};
    QTest::newRow("note listed twice is sent once") << RigStep([](EngineRig& r) {
        chord(r, 0, {60, 60});
        // VelocityB(0) keeps voice B silent, so only status 90 lines are expected. Many rows below
        // use it to watch voice A alone.
        r.host.VelocityB(0);
    }) << kPress << kNothing << kRelease << QStringList{"6: 90 3C 5A", "30: 90 3C 00"};
    QTest::newRow("velocity result 0 plays nothing")
        << RigStep([](EngineRig& r) { r.host.Velocity_Modline.Max = 0; }) << kPress << kNothing << kRelease
        << QStringList{};
    // Voice A's note mode governs both voices: in any of these modes the plain press sends nothing
    // on either channel.
    for (const char* mode : {"Legato", "Toggle", "Hold"}) {
        QTest::addRow("%s plays nothing", mode)
            << RigStep([mode](EngineRig& r) { r.host.slotNoteModeA(QString::fromLatin1(mode)); }) << kPress
            << kNothing << kRelease << QStringList{};
    }
    QTest::newRow("only voice A's note mode counts")
        << RigStep([](EngineRig& r) { r.host.slotNoteModeB(QStringLiteral("Hold")); }) << kPress << kNothing
        << kRelease << QStringList{"6: 90 3C 5A", "6: 91 3C 5A", "30: 90 3C 00", "30: 91 3C 00"};
    QTest::newRow("unknown velocity source silences the voice")
        << RigStep([](EngineRig& r) { r.host.slotSourceVelocityB(QStringLiteral("Velocity")); }) << kPress
        << kNothing << kRelease << QStringList{"6: 90 3C 5A", "30: 90 3C 00"};
    QTest::newRow("-Velocity plays the complement of the velocity")
        << RigStep([](EngineRig& r) { r.host.slotSourceVelocityB(QStringLiteral("-Velocity")); }) << kPress
        << kNothing << kRelease << QStringList{"6: 90 3C 5A", "6: 91 3C 25", "30: 90 3C 00", "30: 91 3C 00"};
    QTest::newRow("velocity source Off plays the last result")
        << RigStep([](EngineRig& r) {
               r.play("0:40=20 5:40=100 6:40=80 10:40=0");
               r.recorder.packets.clear();
               r.host.slotSourceVelocityA(QStringLiteral("Off"));
               r.host.VelocityB(0);
           })
        << "200:40=20 205:40=90 206:40=80" << kNothing << "230:40=0 400:."
        << QStringList{"200: 90 3C 64", "230: 90 3C 00"};
    QTest::newRow("velocity never computed plays at 64") << RigStep([](EngineRig& r) {
        // With the source Off and no result computed yet, the velocity byte is 40 hex, that is 64.
        r.host.slotSourceVelocityA(QStringLiteral("Off"));
        r.host.VelocityB(0);
    }) << kPress << kNothing << kRelease << QStringList{"6: 90 3C 40", "30: 90 3C 00"};
    QTest::newRow("velocity above 127 is sent as 127") << RigStep([](EngineRig& r) {
        // This modline drives the result past 127, and the byte sent is clamped to 7F.
        r.host.Velocity_Modline = HMODLINE{2.0, 300, 0, 0, 0, 0};
        r.host.VelocityB(0);
    }) << kPress << kNothing << kRelease << QStringList{"6: 90 3C 7F", "30: 90 3C 00"};
    QTest::newRow("velocity below 0 plays nothing")
        << RigStep([](EngineRig& r) { r.host.Velocity_Modline = HMODLINE{1.0, 127, -200, -150, 0, 0}; })
        << kPress << kNothing << kRelease << QStringList{};
    QTest::newRow("transpose 12") << RigStep([](EngineRig& r) {
        // 60 + 12 = 72, sent as 48.
        r.host.Voice_Settings_A.Transpose = 12;
        r.host.VelocityB(0);
    }) << kPress << kNothing << kRelease
                                  << QStringList{"6: 90 48 5A", "30: 90 48 00"};
    QTest::newRow("pitch transposed out of range is not sent") << RigStep([](EngineRig& r) {
        // Voice A: 0+10 = 10 (0A), 60+10 = 70 (46), 120+10 = 130 is dropped. Voice B: 0−5 = −5 is
        // dropped, 55 (37), 115 (73). Dropped pitches get no note-off either.
        chord(r, 0, {0, 60, 120});
        r.host.Voice_Settings_A.Transpose = 10;
        r.host.Voice_Settings_B.Transpose = -5;
    }) << kPress << kNothing << kRelease << QStringList{"6: 90 0A 5A",  "6: 90 46 5A",  "6: 91 37 5A",
                                                        "6: 91 73 5A",  "30: 90 0A 00", "30: 90 46 00",
                                                        "30: 91 37 00", "30: 91 73 00"};
    QTest::newRow("channel 16 stays on the last channel")
        << RigStep([](EngineRig& r) { r.host.Voice_Settings_B.Channel = 16; }) << kPress << kNothing
        << kRelease << QStringList{"6: 90 3C 5A", "6: 9F 3C 5A", "30: 90 3C 00", "30: 9F 3C 00"};

    // A second key while the notes sound plays nothing; either key's release stops them.
    const QString twoKeys = kPress + " 10:42=50 11:42=40";
    // Key 2 (controller 42) pressed at 10 adds no notes; key 1's release at 30 ends both voices'
    // notes.
    QTest::newRow("release of the first key of two")
        << kNothing << twoKeys << kNothing << kRelease
        << QStringList{"6: 90 3C 5A", "6: 91 3C 5A", "30: 90 3C 00", "30: 91 3C 00"};
    QTest::newRow("release of the second key of two")
        << kNothing << twoKeys << kNothing << "30:42=0 300:."
        << QStringList{"6: 90 3C 5A", "6: 91 3C 5A", "30: 90 3C 00", "30: 91 3C 00"};

    // Whatever changes between a note-on and its note-off, the note-off matches the note-on.
    const QStringList unchanged{"6: 90 3C 5A", "6: 91 3C 5A", "30: 90 3C 00", "30: 91 3C 00"};
    QTest::newRow("channel changed while sounding") << kNothing << kPress << RigStep([](EngineRig& r) {
        // The note-offs stay on 90 and 91, the channels the notes started on, not 95 and 99.
        r.host.Voice_Settings_A.Channel = 5;
        r.host.Voice_Settings_B.Channel = 9;
    }) << kRelease << unchanged;
    QTest::newRow("transpose changed while sounding")
        << kNothing << kPress << RigStep([](EngineRig& r) { r.host.Voice_Settings_A.Transpose = 7; })
        << kRelease << unchanged;
    QTest::newRow("notes changed while sounding")
        << kNothing << kPress << RigStep([](EngineRig& r) { chord(r, 0, {50}); }) << kRelease << unchanged;
    QTest::newRow("note mode stays Normal on a new scene")
        << kNothing << kPress << RigStep([](EngineRig& r) { r.host.slotNoteModeA(QStringLiteral("Normal")); })
        << kRelease << unchanged;
    for (const char* mode : {"Legato", "Toggle", "Hold", "No Such Mode"}) {
        // Any other mode name, an unknown one included, ends the notes at the moment of the
        // change. The release at 30 then sends nothing more.
        QTest::addRow("leaving Normal for %s releases the notes", mode)
            << kNothing << kPress << RigStep([mode](EngineRig& r) {
                   // Moving the clock to 20 first makes the note-offs carry time 20, which is
                   // distinct from both the press and the release.
                   r.clock.advanceTo(20);
                   r.host.slotNoteModeA(QString::fromLatin1(mode));
               })
            << kRelease << QStringList{"6: 90 3C 5A", "6: 91 3C 5A", "20: 90 3C 00", "20: 91 3C 00"};
    }
}

void TestNoteOutput::press()
{
    QFETCH(RigStep, setup);
    QFETCH(QString, press);
    QFETCH(RigStep, change);
    QFETCH(QString, release);
    QFETCH(QStringList, packets);

    // A new rig per row, so no velocity result, mode or clock time carries over between rows.
    EngineRig rig;
    setup(rig);
    rig.play(press);
    // The change runs after the whole press script and before the release script, while the notes
    // are sounding.
    change(rig);
    rig.play(release);
    QCOMPARE(rig.recorder.packets, packets);
}

// The device goes away at `goneAt` while the script `before` has played (its keys may still be held: no
// key-off comes from a device that is gone), then comes back and key `again` is pressed and let go as a
// fresh press. The notes that sounded end when the device goes, and the fresh press plays.
void TestNoteOutput::keysUpWhenTheDeviceGoes_data()
{
    QTest::addColumn<RigStep>("setup");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("goneAt");
    QTest::addColumn<int>("again"); // the key pressed after the device came back, 0 for Key_1::
    QTest::addColumn<QStringList>("packets");

    // The fresh press played by the test: its key-on at 306 and its release at 330, on both
    // voices.
    const QStringList key1Again{"306: 90 3C 5A", "306: 91 3C 5A", "330: 90 3C 00", "330: 91 3C 00"};
    QTest::newRow("key held with its notes sounding")
        << kNothing << kPress << 50 << 0
        << (QStringList{"6: 90 3C 5A", "6: 91 3C 5A", "50: 90 3C 00", "50: 91 3C 00"} + key1Again);
    // All keys go up at 10, before the key-on at 6 ms after a peak could come. Nothing is sent
    // then, and the fresh press still plays normally.
    QTest::newRow("key held before its key-on came") << kNothing << "0:40=20" << 10 << 0 << key1Again;
    QTest::newRow("two keys held, the second one pressed again")
        << kNothing << kPress + " 10:42=50 11:42=40" << 50 << 1
        << QStringList{"6: 90 3C 5A",   "6: 91 3C 5A",   "50: 90 3C 00",  "50: 91 3C 00",
                       "306: 90 3D 5A", "306: 91 3D 5A", "330: 90 3D 00", "330: 91 3D 00"};
    QTest::newRow("key let go before the device went")
        << kNothing << kPress + " 30:40=0" << 50 << 0
        << (QStringList{"6: 90 3C 5A", "6: 91 3C 5A", "30: 90 3C 00", "30: 91 3C 00"} + key1Again);
    QTest::newRow("no key pressed at all") << kNothing << QString() << 50 << 0 << key1Again;
    QTest::newRow("notes end on the channels they started on") << RigStep([](EngineRig& r) {
        // The press is played in setup and the channels change after it. The note-offs at 50 still
        // use 90 and 91; the fresh press uses the new channels, 95 and 99.
        r.play(kPress);
        r.host.Voice_Settings_A.Channel = 5;
        r.host.Voice_Settings_B.Channel = 9;
    }) << QString() << 50 << 0 << QStringList{"6: 90 3C 5A",   "6: 91 3C 5A",   "50: 90 3C 00",
                                              "50: 91 3C 00",  "306: 95 3C 5A", "306: 99 3C 5A",
                                              "330: 95 3C 00", "330: 99 3C 00"};
}

void TestNoteOutput::keysUpWhenTheDeviceGoes()
{
    QFETCH(RigStep, setup);
    QFETCH(QString, before);
    QFETCH(int, goneAt);
    QFETCH(int, again);
    QFETCH(QStringList, packets);

    EngineRig rig;
    setup(rig);
    rig.play(before);
    // The clock is moved to goneAt first so the note-offs the slot sends carry that time.
    rig.clock.advanceTo(goneAt);
    // The slot stands for the device going away: it must end the sounding notes and clear every
    // key's held state.
    rig.host.slotAllKeysUp();
    for (const HostKey* key : rig.host.keys)
        QVERIFY2(!key->on, qPrintable(QStringLiteral("key %1 is still held").arg(key->keyIndex + 1)));

    // Key k's first controller is 40 + 2k, so again = 1 presses controller 42.
    const int top = 40 + 2 * again;
    // The same shape as kPress and kRelease, shifted to 300, so the key-on falls at 306 and the
    // release at 330.
    rig.play(QStringLiteral("300:%1=20 305:%1=90 306:%1=80 330:%1=0 600:.").arg(top));
    QCOMPARE(rig.recorder.packets, packets);
}

void TestNoteOutput::awkwardScenesSendValidMatchedNotes_data()
{
    QTest::addColumn<RigStep>("scene");

    QTest::newRow("plain") << kNothing;
    // Notes at 0 and 127, −1, 200 and up to 120, with transposes of ±60, push many pitches out of
    // range on both voices.
    QTest::newRow("notes at the edges, big transposes") << RigStep([](EngineRig& r) {
        for (int k = 0; k < 13; ++k)
            chord(r, k, {0, 127, k * 10, -1, 200});
        r.host.Voice_Settings_A.Transpose = 60;
        r.host.Voice_Settings_B.Transpose = -60;
    });
    QTest::newRow("extreme integers") << RigStep([](EngineRig& r) {
        // Limit ints in every chord, in both voices' settings and in the velocity modline test the
        // clamping and range checks on sums and products.
        for (int k = 0; k < 13; ++k)
            chord(r, k, {INT_MAX, INT_MIN, -2, 64});
        r.host.Voice_Settings_A = HVOICE{0, 0, INT_MAX, 0, INT_MAX};
        r.host.Voice_Settings_B = HVOICE{0, 0, INT_MIN, 0, INT_MIN};
        r.host.Velocity_Modline = HMODLINE{1e9, INT_MAX, INT_MIN, INT_MIN, 0, 3};
    });
    QTest::newRow("velocity never computed") << RigStep([](EngineRig& r) {
        // Voice A plays a velocity that was never computed; voice B takes an inverted pedal
        // source.
        r.host.slotSourceVelocityA(QStringLiteral("Off"));
        r.host.slotSourceVelocityB(QStringLiteral("-Pedal"));
    });
    QTest::newRow("fractional inverted velocity") << RigStep([](EngineRig& r) {
        // A negative fractional first modline value with inverted velocity on voice B, which sits
        // on channel 16.
        r.host.Velocity_Modline = HMODLINE{-0.7, 127, -127, 150, 0, 4};
        r.host.slotSourceVelocityB(QStringLiteral("-Velocity"));
        r.host.Voice_Settings_B.Channel = 16;
    });
}

// A long random performance of all 13 keys, with the scene's channels, transposes, notes and modes
// changing under it. Every byte that leaves must be valid MIDI (a note-on status, data below 0x80) and
// every note-on must be matched by a note-off of the same channel and pitch once the keys are up.
void TestNoteOutput::awkwardScenesSendValidMatchedNotes()
{
    QFETCH(RigStep, scene);

    EngineRig rig;
    scene(rig);
    // A fixed seed makes every run play the same performance, so a failure repeats.
    QRandomGenerator random(7);
    qint64 t = 0;
    for (int i = 0; i < 6000; ++i) {
        // Steps of 0 to 14 ms: times never go backwards, and several events may share a time.
        t += random.bounded(0, 15);
        const int key = random.bounded(13);
        // Either of the key's two controllers, with values up to 139, past the 127 a controller
        // can carry.
        rig.cc(t, 40 + 2 * key + random.bounded(2), random.bounded(0, 140));
        // About one round in a hundred.
        if (random.bounded(100) == 0) {
            // What a scene change or an edit does to the records while keys may be sounding.
            rig.host.Voice_Settings_A.Channel = random.bounded(-2, 18);
            rig.host.Voice_Settings_B.Transpose = random.bounded(-30, 30);
            chord(rig, key, {random.bounded(-5, 130), random.bounded(-5, 130)});
            // Hold is chosen a quarter of the time and Normal otherwise.
            rig.host.slotNoteModeA(random.bounded(4) == 0 ? QStringLiteral("Hold")
                                                          : QStringLiteral("Normal"));
        }
    }
    // Normal is set again before releaseAll lifts every key, so the final release is under Normal
    // mode.
    rig.host.slotNoteModeA(QStringLiteral("Normal"));
    rig.releaseAll();

    QMap<QPair<int, int>, int> sounding; // (status, pitch) -> note-ons minus note-offs
    // The raw bytes are checked here, not the formatted packets, so the status and range checks
    // see exactly what left.
    for (const QByteArray& b : std::as_const(rig.recorder.bytes)) {
        QCOMPARE(b.size(), 3);
        // Only note-on status is allowed: a note-off must be sent as a note-on with velocity 0.
        QCOMPARE(quint8(b[0]) & 0xF0, 0x90);
        QVERIFY2(quint8(b[1]) < 0x80 && quint8(b[2]) < 0x80, b.toHex(' ').constData());
        // The key uses the whole status byte, so a note-off only matches a note-on of the same
        // channel as well as the same pitch.
        sounding[{quint8(b[0]), quint8(b[1])}] += b[2] ? 1 : -1;
        // A count below zero means a note-off came with no note-on before it.
        QVERIFY2(sounding.value({quint8(b[0]), quint8(b[1])}) >= 0, "note-off without its note-on");
    }
    // After the release every pair must be back at zero; any other count is a note still sounding.
    for (auto it = sounding.cbegin(); it != sounding.cend(); ++it)
        QVERIFY2(
            it.value() == 0,
            qPrintable(QStringLiteral("hanging note %1 %2").arg(it.key().first, 0, 16).arg(it.key().second)));
}

// The tests run with a QCoreApplication and need no display.
QTEST_GUILESS_MAIN(TestNoteOutput)
#include "tst_noteoutput.moc"
