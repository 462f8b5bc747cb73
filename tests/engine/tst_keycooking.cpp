// Key cooking through the whole engine: scripted control changes on a manual clock against the packets
// and log lines they produce.

#include "enginerig.h"
#include "hostkey.h"
#include "key_dest_modline.h"
#include "source_cooking.h"
#include "voice.h"

#include <QtTest>

// Each test drives a full engine rig with controller values at set times on the manual clock, then
// compares the hex packets and the cooking log lines.
class TestKeyCooking : public QObject
{
    Q_OBJECT

private slots:
    void scripted_data();
    void scripted();
    void controllers_data();
    void controllers();
    void inputBeforeSceneIsIgnored();
    void sensorValueIsCapped();
    void keysShareLastPressure();
    void invertedPressureWhileOn();
    void freshEngineArmsItsLatches();
    void realTimersByDefault();
};

// Key 1 plays note 60 (3C): voice A on channel 0 (90), voice B on channel 1 (91).
void TestKeyCooking::scripted_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("packets");
    QTest::addColumn<QStringList>("log");

    // Each script step reads time:controller=value, and "time:." only lets the clock run. 11 is
    // the first value above 10, so the key goes on. The drop to 5 keys it on with the peak 11
    // (0B), and 4, below 5, turns it off.
    QTest::newRow("on above 10, off below 5")
        << "0:40=0 1:40=10 2:40=11 3:40=5 4:40=4 100:."
        << QStringList{"3: 90 3C 0B", "3: 91 3C 0B", "4: 90 3C 00", "4: 91 3C 00"}
        << QStringList{"2: on", "3: reversal[5 < 11]", "3: keyOn_start[11]", "4: off"};
    QTest::newRow("exactly 10 stays off") << "0:40=10 1:40=10 100:." << QStringList{} << QStringList{};
    QTest::newRow("exactly 5 stays on")
        << "0:40=11 1:40=5 2:40=5 100:." << QStringList{"1: 90 3C 0B", "1: 91 3C 0B"}
        << QStringList{"0: on", "1: reversal[5 < 11]", "1: keyOn_start[11]", "20: timer footOn"};
    // The pressure is the larger of top (40) and bottom (41). Bottom falling to 20 changes nothing
    // while top holds 50; top falling to 40 makes max(40, 20) = 40 < 50, so the key plays at 50
    // (32).
    QTest::newRow("the larger sensor is the pressure")
        << "0:41=30 1:40=50 2:41=20 3:40=40 100:." << QStringList{"3: 90 3C 32", "3: 91 3C 32"}
        << QStringList{"0: on", "3: reversal[40 < 50]", "3: keyOn_start[50]", "20: timer footOn"};
    QTest::newRow("velocity is the peak before the first drop")
        << "0:40=20 5:40=60 10:40=90 15:40=80 40:40=0 200:."
        << QStringList{"15: 90 3C 5A", "15: 91 3C 5A", "40: 90 3C 00", "40: 91 3C 00"}
        << QStringList{"0: on", "15: reversal[80 < 90]", "15: keyOn_start[90]", "20: timer footOn",
                       "40: off"};

    // The 20 ms foot-on timer takes the pressure of its moment when the pressure keeps rising.
    const QStringList footOnLog{"0: on", "20: timer footOn", "20: keyOn_start[30]"};
    // The timer is due 20 ms after the press. A value sent at 19 ms is seen (40, 0x28), but one
    // sent at 20 ms arrives after the timer has fired, so the key plays at 30 (1E).
    QTest::newRow("foot-on timer, pressure rises at 19 ms")
        << "0:40=20 10:40=30 19:40=40 200:." << QStringList{"20: 90 3C 28", "20: 91 3C 28"}
        << QStringList{"0: on", "20: timer footOn", "20: keyOn_start[40]"};
    QTest::newRow("foot-on timer, pressure rises at 20 ms")
        << "0:40=20 10:40=30 20:40=40 200:." << QStringList{"20: 90 3C 1E", "20: 91 3C 1E"} << footOnLog;
    QTest::newRow("foot-on timer, pressure rises at 21 ms")
        << "0:40=20 10:40=30 21:40=40 200:." << QStringList{"20: 90 3C 1E", "20: 91 3C 1E"} << footOnLog;
    // A release before 20 ms stops the timer, so nothing plays.
    QTest::newRow("key off before 20 ms stops the foot-on timer")
        << "0:40=20 19:40=0 200:." << QStringList{} << QStringList{"0: on", "19: off"};

    // A press that starts within 60 ms of the last key-off gets its key-on only once the latch is armed
    // again: here the second press drops its pressure 59, 60 or 61 ms after the release at 30 ms.
    const QString firstPress = "0:40=50 1:40=40 30:40=0 85:40=60 ";
    const QStringList firstPackets{"1: 90 3C 32", "1: 91 3C 32", "30: 90 3C 00", "30: 91 3C 00"};
    const QStringList firstLog{
        "0: on", "1: reversal[40 < 50]", "1: keyOn_start[50]", "20: timer footOn", "30: off", "85: on"};
    // The release at 30 re-arms the latch at 90. The drop at 89 is logged as a reversal but plays
    // nothing. The note waits for the foot-on timer at 105 (85 + 20), which plays the pressure of
    // that moment, 50.
    QTest::newRow("foot-off re-arm, drop at 59 ms")
        << firstPress + "89:40=50 120:40=0 300:."
        << firstPackets + QStringList{"105: 90 3C 32", "105: 91 3C 32", "120: 90 3C 00", "120: 91 3C 00"}
        << firstLog +
               QStringList{"89: reversal[50 < 60]", "105: timer footOn", "105: keyOn_start[50]", "120: off"};
    // A drop at 90 or 91 finds the latch armed and plays the peak, 60 (3C), at once.
    for (int drop : {90, 91}) {
        const QString t = QString::number(drop);
        QTest::addRow("foot-off re-arm, drop at %d ms", drop - 30)
            << firstPress + t + ":40=50 120:40=0 300:."
            << firstPackets +
                   QStringList{t + ": 90 3C 3C", t + ": 91 3C 3C", "120: 90 3C 00", "120: 91 3C 00"}
            << firstLog + QStringList{t + ": reversal[50 < 60]", t + ": keyOn_start[60]", "105: timer footOn",
                                      "120: off"};
    }

    // A key-on attempt within 80 ms of the previous one is logged but plays nothing.
    const QString quickPress = "0:40=50 1:40=40 2:40=0 70:40=60 ";
    const QStringList quickPackets{"1: 90 3C 32", "1: 91 3C 32", "2: 90 3C 00", "2: 91 3C 00"};
    const QStringList quickLog{"0: on", "1: reversal[40 < 50]", "1: keyOn_start[50]", "2: off", "70: on"};
    // The key-on at 1 re-arms at 81. The attempt at 80 still logs keyOn_start but sends no
    // packets, and the foot-on timer at 90 does not play it either.
    QTest::newRow("key-on re-arm, attempt at 79 ms")
        << quickPress + "80:40=50 100:40=0 300:." << quickPackets
        << quickLog +
               QStringList{"80: reversal[50 < 60]", "80: keyOn_start[60]", "90: timer footOn", "100: off"};
    for (int attempt : {81, 82}) {
        const QString t = QString::number(attempt);
        QTest::addRow("key-on re-arm, attempt at %d ms", attempt - 1)
            << quickPress + t + ":40=50 100:40=0 300:."
            << quickPackets +
                   QStringList{t + ": 90 3C 3C", t + ": 91 3C 3C", "100: 90 3C 00", "100: 91 3C 00"}
            << quickLog + QStringList{t + ": reversal[50 < 60]", t + ": keyOn_start[60]", "90: timer footOn",
                                      "100: off"};
    }
}

void TestKeyCooking::scripted()
{
    QFETCH(QString, script);
    QFETCH(QStringList, packets);
    QFETCH(QStringList, log);

    EngineRig rig;
    rig.play(script);
    QCOMPARE(rig.recorder.packets, packets);
    QCOMPARE(cookingLines(rig.log.lines), log);
}

// Controller 40 + 2k is the top sensor of key k and 41 + 2k the bottom, for k from 0 to 12 (40 to
// 65). Anything outside that range is ignored, and the channel plays no part.
void TestKeyCooking::controllers_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("controller");
    QTest::addColumn<int>("key"); // -1: ignored
    QTest::addColumn<bool>("top");

    QTest::newRow("39 is ignored") << 0 << 39 << -1 << false;
    QTest::newRow("40 is the top of key 1") << 0 << 40 << 0 << true;
    QTest::newRow("41 is the bottom of key 1") << 0 << 41 << 0 << false;
    QTest::newRow("channel makes no difference") << 9 << 41 << 0 << false;
    QTest::newRow("52 is the top of key 7") << 15 << 52 << 6 << true;
    QTest::newRow("64 is the top of key 13") << 0 << 64 << 12 << true;
    QTest::newRow("65 is the bottom of key 13") << 0 << 65 << 12 << false;
    QTest::newRow("66 is ignored") << 0 << 66 << -1 << false;
    QTest::newRow("127 is ignored") << 0 << 127 << -1 << false;
    QTest::newRow("negative is ignored") << 0 << -1 << -1 << false;
}

void TestKeyCooking::controllers()
{
    QFETCH(int, channel);
    QFETCH(int, controller);
    QFETCH(int, key);
    QFETCH(bool, top);

    EngineRig rig;
    rig.host.slotMidiControllerRx(channel, controller, 3);
    for (int k = 0; k < 13; ++k) {
        const HostKey* hk = rig.host.keys[k];
        QCOMPARE(hk->top, k == key && top ? 3.0 : 0.0);
        QCOMPARE(hk->bottom, k == key && !top ? 3.0 : 0.0);
    }
    QCOMPARE(rig.host.currentKey, key < 0 ? nullptr : rig.host.keys[key]);
}

// Until a scene is selected, input is dropped before it is stored or logged.
void TestKeyCooking::inputBeforeSceneIsIgnored()
{
    EngineRig rig;
    rig.host.sceneSelected = false;
    rig.play("0:40=100 5:40=50 100:.");
    QCOMPARE(rig.host.keys[0]->top, 0.0);
    QVERIFY(rig.host.currentKey == nullptr);
    QVERIFY(rig.recorder.packets.isEmpty());
    QVERIFY(rig.log.lines.isEmpty());
}

// Sensor values are capped at 127 before they are stored and before the threshold check logs them.
void TestKeyCooking::sensorValueIsCapped()
{
    EngineRig rig;
    rig.play("0:40=200 1:41=127");
    QCOMPARE(rig.host.keys[0]->top, 127.0);
    QCOMPARE(rig.host.keys[0]->bottom, 127.0);
    QCOMPARE(rig.log.lines.first(), QStringLiteral("0: thresholdCheck[127]"));
}

// The device keeps one last pressure for all keys: a lighter second key counts as a drop.
void TestKeyCooking::keysShareLastPressure()
{
    EngineRig rig;
    rig.play("0:40=90 30:42=30");
    QVERIFY(cookingLines(rig.log.lines).contains(QStringLiteral("30: reversal[30 < 90]")));
}

// While a key is on, its inverted pressure runs through the modlines on "-Velocity" at every value.
void TestKeyCooking::invertedPressureWhileOn()
{
    // The peak is 90, so "-Velocity" gives 127 - 90 = 37. At 25, pressure 50 gives 77, while voice
    // A keeps the key-on velocity of 90. After the release, 8 is not above 10, so the key stays
    // off and nothing more runs.
    EngineRig rig;
    rig.host.slotSourceVelocityB(QStringLiteral("-Velocity"));
    rig.play("0:40=20 5:40=60 10:40=90 15:40=80");
    QCOMPARE(rig.host.voiceB->velocityModline->last, 37);
    rig.play("25:40=50");
    QCOMPARE(rig.host.voiceB->velocityModline->last, 77);
    QCOMPARE(rig.host.voiceA->velocityModline->last, 90);
    rig.play("30:40=0 31:40=8");
    QCOMPARE(rig.host.voiceB->velocityModline->last, 77); // only while the key is on
}

// Both latches start armed, so the very first press keys on at its first drop.
void TestKeyCooking::freshEngineArmsItsLatches()
{
    EngineRig rig;
    QVERIFY(rig.host.sourceCooking->footBang.armed);
    QVERIFY(rig.host.sourceCooking->keyOnBang.armed);
    rig.play("0:40=50 1:40=40");
    QCOMPARE(rig.recorder.packets, (QStringList{"1: 90 3C 32", "1: 91 3C 32"}));
}

// Without a timer service the engine runs on QTimers of the main thread.
void TestKeyCooking::realTimersByDefault()
{
    // The host is built without a clock. The press starts the foot-on timer; the release stops it
    // and starts the foot-off timer.
    Host host;
    host.sceneSelected = true;
    host.slotMidiControllerRx(0, 40, 50);
    QVERIFY(host.sourceCooking->footOnTimer->isActive());
    host.slotMidiControllerRx(0, 40, 0);
    QVERIFY(!host.sourceCooking->footOnTimer->isActive());
    QVERIFY(host.sourceCooking->footOffTimer->isActive());
}

QTEST_GUILESS_MAIN(TestKeyCooking)
#include "tst_keycooking.moc"
