// The engine's building blocks on their own: the manual clock, Scale, the modline arithmetic and its
// curves, a voice's routing, the note book and the packet format.

#include "borax.h"
#include "curvetables.h"
#include "enginerig.h"
#include "key_dest_modline.h"
#include "manualclock.h"
#include "midiformat.h"
#include "scale.h"
#include "source_cooking.h"
#include "voice.h"

#include <QtTest>

class TestEngineStages : public QObject
{
    Q_OBJECT

private slots:
    void clockFiresInDueOrder();
    void clockRestartAndStop();
    void clockDropsShotOfDestroyedContext();
    void scale_data();
    void scale();
    void modline_data();
    void modline();
    void curvesRiseFrom0To127();
    void velocityModlineRunsOnlyOnItsSource_data();
    void velocityModlineRunsOnlyOnItsSource();
    void sharedSourceChainsModlines();
    void borax_data();
    void borax();
    void boraxLogs();
    void midiFormat_data();
    void midiFormat();
};

// Timer a is due at 20, b at 10 and the single shot at 20. Each callback records clock.now(), so
// the trace shows that the clock stands at a timer's own due time while it fires (b logs 10), not
// at the target passed to advanceTo.
void TestEngineStages::clockFiresInDueOrder()
{
    ManualClock clock;
    QStringList fired;
    auto a = clock.createTimer([&] { fired << QStringLiteral("a@%1").arg(clock.now()); });
    auto b = clock.createTimer([&] { fired << QStringLiteral("b@%1").arg(clock.now()); });
    QObject context;
    a->start(20);
    b->start(10);
    clock.singleShot(20, &context, [&] { fired << QStringLiteral("shot@%1").arg(clock.now()); });
    // Advancing to 19 fires only b, and afterwards now() reads the target, 19.
    clock.advanceTo(19);
    QCOMPARE(fired, QStringList{"b@10"});
    QCOMPARE(clock.now(), 19);
    clock.advanceTo(20);
    // Due together: the one started first fires first.
    QCOMPARE(fired, (QStringList{"b@10", "a@20", "shot@20"}));
    // Nothing stays pending once every timer has fired, so a timer fires once per start and does
    // not repeat.
    QCOMPARE(clock.pendingCount(), 0);
}

// Started at 0 for 20 ms and restarted at 15, the timer is due at 35, not 20. It fires once, at
// 35, and is then inactive; a stopped timer never fires.
void TestEngineStages::clockRestartAndStop()
{
    ManualClock clock;
    int fired = 0;
    auto t = clock.createTimer([&] { ++fired; });
    t->start(20);
    clock.advance(15);
    t->start(20); // a running timer starts again from now
    clock.advanceTo(34);
    QCOMPARE(fired, 0);
    QVERIFY(t->isActive());
    clock.advanceTo(35);
    QCOMPARE(fired, 1);
    QVERIFY(!t->isActive());
    t->start(5);
    t->stop();
    clock.advance(100);
    QCOMPARE(fired, 1);

    // A timer started by a callback fires within the same advance when it falls due.
    auto chained = clock.createTimer([&] { ++fired; });
    // The clock stands at 115 here, so first is due at 125. Its callback starts chained for 10 ms,
    // which is due at 135, the end of this advance, so the count reaches 2.
    auto first = clock.createTimer([&] { chained->start(10); });
    first->start(10);
    clock.advance(20);
    QCOMPARE(fired, 2);
}

// Destroying the context before the due time drops its shot, so the lambda never runs on a dead
// context.
void TestEngineStages::clockDropsShotOfDestroyedContext()
{
    ManualClock clock;
    int fired = 0;
    auto context = std::make_unique<QObject>();
    clock.singleShot(10, context.get(), [&] { ++fired; });
    context.reset();
    clock.advance(10);
    QCOMPARE(fired, 0);
}

// The first pair of bounds maps linearly onto the second. For {0,100,10,60}, 50 gives 10 + 50 ×
// 50/100 = 35. Outside the range, the distance beyond the nearest bound is added unscaled: 110 is
// 10 above 100, which gives 60 + 10 = 70, and -5 gives 10 - 5 = 5.
void TestEngineStages::scale_data()
{
    QTest::addColumn<QList<double>>("bounds");
    QTest::addColumn<double>("in");
    QTest::addColumn<double>("out");

    const QList<double> identity{0, 127, 0, 127};
    QTest::newRow("identity inside") << identity << 90.0 << 90.0;
    QTest::newRow("identity above keeps distance") << identity << 130.0 << 130.0;
    QTest::newRow("identity below keeps distance") << identity << -3.0 << -3.0;
    const QList<double> half{0, 100, 10, 60};
    QTest::newRow("inside") << half << 50.0 << 35.0;
    QTest::newRow("above") << half << 110.0 << 70.0;
    QTest::newRow("below") << half << -5.0 << 5.0;
}

void TestEngineStages::scale()
{
    QFETCH(QList<double>, bounds);
    QFETCH(double, in);
    QFETCH(double, out);
    const Scale s(bounds[0], bounds[1], bounds[2], bounds[3]);
    QCOMPARE(s.scale(in), out);
}

// The output is in × gain + offset, then the curve, then the min and max limits. For example 91 ×
// 0.5 + 10 = 55.5, and last keeps the truncated 55, so the same input counts as a change again.
// Shape 1 is sine, 2 cosine, 3 exponential and 4 logarithmic; 5 and -1 play linear. When min is
// above max, max wins (85 gives 80). Curve indexes are truncated (2.9 reads entry 2) and clamped
// to the table ends (-10 reads 0). 60 × 2 + 10 = 130 reads 127, which max then cuts to 90.
void TestEngineStages::modline_data()
{
    QTest::addColumn<double>("gain");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("shape");
    QTest::addColumn<double>("in");
    QTest::addColumn<double>("out");
    QTest::addColumn<int>("last");
    QTest::addColumn<bool>("changedAgain"); // the same input once more

    QTest::newRow("unity") << 1.0 << 0 << 0 << 127 << 0 << 90.0 << 90.0 << 90 << false;
    QTest::newRow("fraction is a change every time")
        << 0.5 << 10 << 0 << 127 << 0 << 91.0 << 55.5 << 55 << true;
    QTest::newRow("above max") << 2.0 << 0 << 0 << 100 << 0 << 80.0 << 100.0 << 100 << false;
    QTest::newRow("below min") << 1.0 << -50 << 20 << 127 << 0 << 40.0 << 20.0 << 20 << false;
    QTest::newRow("min above max gives max first")
        << 1.0 << 0 << 90 << 80 << 0 << 85.0 << 80.0 << 80 << false;
    QTest::newRow("logarithmic 1") << 1.0 << 0 << 0 << 127 << 4 << 1.0 << 3.0 << 3 << false;
    QTest::newRow("logarithmic beyond the table")
        << 1.0 << 0 << 0 << 127 << 4 << 200.0 << 127.0 << 127 << false;
    QTest::newRow("logarithmic below the table") << 1.0 << -20 << -5 << 127 << 4 << 10.0 << 0.0 << 0 << false;
    QTest::newRow("logarithmic truncates its index") << 1.0 << 0 << 0 << 127 << 4 << 2.9 << 7.0 << 7 << false;
    QTest::newRow("sine 64") << 1.0 << 0 << 0 << 127 << 1 << 64.0 << 64.0 << 64 << false;
    QTest::newRow("sine flat start") << 1.0 << 0 << 0 << 127 << 1 << 7.0 << 0.0 << 0 << false;
    QTest::newRow("cosine 64") << 1.0 << 0 << 0 << 127 << 2 << 64.0 << 38.0 << 38 << false;
    QTest::newRow("exponential 100") << 0.5 << 50 << 0 << 127 << 3 << 100.0 << 79.0 << 79 << false;
    QTest::newRow("table after gain and offset, before limits")
        << 2.0 << 10 << 0 << 90 << 4 << 60.0 << 90.0 << 90 << false;
    QTest::newRow("dead zone plays linear") << 1.0 << 0 << 0 << 127 << 5 << 33.0 << 33.0 << 33 << false;
    QTest::newRow("unknown curve plays linear") << 1.0 << 0 << 0 << 127 << -1 << 33.0 << 33.0 << 33 << false;
    QTest::newRow("huge input") << 1e300 << 0 << 0 << 127 << 3 << 1e300 << 127.0 << 127 << false;
}

void TestEngineStages::modline()
{
    QFETCH(double, gain);
    QFETCH(int, offset);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, shape);
    QFETCH(double, in);
    QFETCH(double, out);
    QFETCH(int, last);
    QFETCH(bool, changedAgain);

    // The aggregate order is Gain, Max, Min, Offset, a fifth field left at 0, then Shape.
    HMODLINE params{gain, max, min, offset, 0, shape};
    Key_Dest_Modline modline(&params);
    // Before any input the modline reports no result, and result() returns -1.
    QVERIFY(!modline.hasResult());
    QCOMPARE(modline.result(), -1.0);

    double x = in;
    // process_modline rewrites x in place with the curved, limited value and returns whether last
    // changed.
    QVERIFY(modline.process_modline(x));
    QCOMPARE(x, out);
    QCOMPARE(modline.last, last);
    QCOMPARE(modline.result(), double(last));
    QVERIFY(modline.hasResult());

    x = in;
    QCOMPARE(modline.process_modline(x), changedAgain);
}

// Every curve table starts at 0, ends at 127 and never falls, which is why the modline rows can
// clamp an out-of-range index to the two ends.
void TestEngineStages::curvesRiseFrom0To127()
{
    for (const unsigned char* table : {table_Sin, table_Cos, table_Exponential, table_Logarithmic}) {
        QCOMPARE(int(table[0]), 0);
        QCOMPARE(int(table[127]), 127);
        for (int i = 1; i < 128; ++i)
            QVERIFY2(table[i] >= table[i - 1], qPrintable(QString::number(i)));
    }
}

void TestEngineStages::velocityModlineRunsOnlyOnItsSource_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("last");

    QTest::newRow("+Velocity takes the velocity") << "+Velocity" << 90;
    QTest::newRow("-Velocity takes its complement") << "-Velocity" << 37;
    QTest::newRow("Off does not run") << "Off" << -1;
    QTest::newRow("unknown label does not run") << "Velocity" << -1;
}

// "+Velocity" passes 90 through; "-Velocity" gives 127 - 90 = 37. Any other label leaves the
// modline unrun, so last stays -1.
void TestEngineStages::velocityModlineRunsOnlyOnItsSource()
{
    QFETCH(QString, source);
    QFETCH(int, last);

    EngineRig rig;
    rig.host.slotSourceVelocityA(source);
    rig.host.sourceCooking->keyOn_start(90);
    QCOMPARE(rig.host.voiceA->velocityModline->last, last);
}

// Two destinations on one source: the second works on the first one's output, in modline order.
void TestEngineStages::sharedSourceChainsModlines()
{
    // Bend on voice A is routed to +Velocity with gain 0.5. The bend modline halves 100 to 50, and
    // the velocity modline, later in the order, receives that 50 rather than 100. Voice B is not
    // on this source and stays at -1.
    EngineRig rig;
    rig.host.Bend_Modline = HMODLINE{0.5, 127, 0, 0, 0, 0};
    rig.host.BendA(Voice::PlusVelocity);
    rig.host.voiceA->process_modline(Voice::PlusVelocity, 100);
    QCOMPARE(rig.host.voiceA->bendModline->last, 50);
    QCOMPARE(rig.host.voiceA->velocityModline->last, 50);
    QCOMPARE(rig.host.voiceB->velocityModline->last, -1);
}

// The book serves held notes in ascending pitch and holds a pitch once. A later event for a pitch
// replaces the earlier one, and a note-off for a pitch that never sounded is dropped. notesOff
// queues releases of the held pitches behind events that are still pending (70 before 60,0 and
// 64,0).
void TestEngineStages::borax_data()
{
    QTest::addColumn<QString>("steps"); // "in p v", "off", "out"
    QTest::addColumn<QStringList>("served");

    QTest::newRow("lowest pitch first, duplicates once")
        << "in 67 90, in 60 90, in 64 90, in 60 90, out, out, out, out"
        << QStringList{"60,90", "64,90", "67,90", "none"};
    QTest::newRow("note-off of a silent pitch is dropped")
        << "in 62 0, in 60 100, out, out" << QStringList{"60,100", "none"};
    QTest::newRow("later event of a pitch replaces the earlier")
        << "in 60 100, in 60 0, out" << QStringList{"none"};
    QTest::newRow("note-off of a held pitch")
        << "in 60 100, out, in 60 0, out, out" << QStringList{"60,100", "60,0", "none"};
    QTest::newRow("releases follow pending events")
        << "in 60 100, in 64 100, out, out, off, in 70 80, out, out, out, out"
        << QStringList{"60,100", "64,100", "70,80", "60,0", "64,0", "none"};
}

// The recorder takes the debug lines that Borax writes during the run.
void TestEngineStages::borax()
{
    QFETCH(QString, steps);
    QFETCH(QStringList, served);

    LogRecorder quiet(LogRecorder::DebugLines);
    Borax book;
    QStringList got;
    for (const QString& step : steps.split(QStringLiteral(", "))) {
        const QStringList w = step.split(QLatin1Char(' '));
        if (w[0] == QLatin1String("in")) {
            book.noteIn(w[1].toInt(), w[2].toInt());
        } else if (w[0] == QLatin1String("off")) {
            book.notesOff();
        } else {
            // These stay -1 and are not printed when noteOut has nothing to serve.
            int pitch = -1;
            int velocity = -1;
            got << (book.noteOut(pitch, velocity) ? QStringLiteral("%1,%2").arg(pitch).arg(velocity)
                                                  : QStringLiteral("none"));
        }
    }
    QCOMPARE(got, served);
}

// Each note served by noteOut logs its pitch and velocity. notesOff logs a header and then one
// line per pitch still sounding: 64 was already released, so only [60,80] appears. The releases it
// queues are served without noteOut lines.
void TestEngineStages::boraxLogs()
{
    LogRecorder log{LogRecorder::DebugLines};
    Borax book;
    int pitch;
    int velocity;
    book.noteIn(64, 90);
    book.noteIn(60, 80);
    while (book.noteOut(pitch, velocity)) {
    }
    book.noteIn(64, 0);
    book.noteOut(pitch, velocity);
    book.notesOff();
    while (book.noteOut(pitch, velocity)) {
    }
    QCOMPARE(log.lines, (QStringList{"Borax::noteOut[60,80]", "Borax::noteOut[64,90]", "Borax::noteOut[64,0]",
                                     "borax::notesOff", "[60,80]"}));
}

// The status byte is 0x90 | channel, with the channel clamped to 0..15: 16 gives 0x9F and -3 gives
// 0x90.
void TestEngineStages::midiFormat_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QByteArray>("status");

    QTest::newRow("channel 0") << 0 << QByteArray("\x90", 1);
    QTest::newRow("channel 15") << 15 << QByteArray("\x9F", 1);
    QTest::newRow("16 stays on the last channel") << 16 << QByteArray("\x9F", 1);
    QTest::newRow("negative is the first channel") << -3 << QByteArray("\x90", 1);
}

void TestEngineStages::midiFormat()
{
    QFETCH(int, channel);
    QFETCH(QByteArray, status);

    MidiFormat format;
    MidiPacket packet;
    // With nothing queued, midiOut returns false.
    QVERIFY(!format.midiOut(packet));
    format.setChannel(channel);
    format.noteIn(60, 100);
    format.noteIn(64, 0);
    // Notes come out in the order they went in, each as a three-byte packet of status, pitch and
    // velocity (0x3C 0x64 is 60 at 100). The fourth byte stays 0.
    QVERIFY(format.midiOut(packet));
    QCOMPARE(int(packet.length), 3);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(packet.data), 3), status + QByteArray("\x3C\x64"));
    QCOMPARE(int(packet.data[3]), 0);
    QVERIFY(format.midiOut(packet));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(packet.data), 3), status + QByteArray("\x40\x00", 2));
    QVERIFY(!format.midiOut(packet));
}

QTEST_GUILESS_MAIN(TestEngineStages)
#include "tst_enginestages.moc"
