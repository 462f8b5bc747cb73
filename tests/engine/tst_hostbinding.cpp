// Binding the engine to a scene: the records follow the selected working copy's value leaves, the menu
// leaves reach the engine's slots, and the scene's notes play.

#include "curvetables.h"
#include "enginerig.h"
#include "hostkey.h"
#include "jsonreader.h"
#include "treebuilder.h"
#include "treeitem.h"
#include "voice.h"

#include <QtTest>

#include <memory>

// The preset document of two scenes, and the selection of a working copy of one of them with the
// connections that the scene binder makes before the copy emits its values.
// Stands in for the preset manager and the device input, whose signals reach the engine through
// connections made with their textual signatures.
class SceneSource : public QObject
{
    Q_OBJECT

signals:
    void sigSelectScene(TreeItem*);
    void sigMidiControllerRx(int, int, int);
};

class SceneRig
{
public:
    explicit SceneRig(const QString& document = QFINDTESTDATA("scenes.json"))
    {
        const JsonReader::Result doc = JsonReader::parseFile(document);
        if (!doc.ok)
            qFatal("%s: %s", qPrintable(document), qPrintable(doc.errorText));
        root = std::make_unique<TreeItem>(QVariant(QVariantList{QStringLiteral("root1")}), nullptr);
        TreeBuilder::build(doc.value, root.get());
        root->backup();
        slotsNode = root->treeItemByString(QStringLiteral("slots"));
        if (!QObject::connect(&inputs, SIGNAL(sigSelectScene(TreeItem*)), &host,
                              SLOT(slotSelectScene(TreeItem*))) ||
            !QObject::connect(&inputs, SIGNAL(sigMidiControllerRx(int, int, int)), &host,
                              SLOT(slotMidiControllerRx(int, int, int))))
            qFatal("the engine's slots do not match the signals that reach it");
    }

    TreeItem* slot(const QString& number)
    {
        for (TreeItem* s : std::as_const(slotsNode->childList)) {
            if (s->itemValue->toString() == number)
                return s;
        }
        return nullptr;
    }

    TreeItem* select(const QString& number) { return select(slot(number)); }
    TreeItem* select(TreeItem* source)
    {
        auto copy = std::make_unique<TreeItem>(source, slotsNode);
        hook(copy.get(), "Velocity_Modline::", "Source_A", SLOT(slotSourceVelocityA(QString)));
        hook(copy.get(), "Velocity_Modline::", "Source_B", SLOT(slotSourceVelocityB(QString)));
        hook(copy.get(), nullptr, "Foot_Mode", SLOT(slotMenuKeySafety(QString)));
        hook(copy.get(), "Voice_Settings_A::", "Note_Mode", SLOT(slotNoteModeA(QString)));
        hook(copy.get(), "Voice_Settings_B::", "Note_Mode", SLOT(slotNoteModeB(QString)));
        emit inputs.sigSelectScene(copy.get());
        copy->ssEmitValues();
        working = std::move(copy); // the old copy goes, as the preset manager deletes it
        return working.get();
    }

    // The value leaf of name below group (from the working copy).
    TreeItem* leaf(const char* group, const char* name)
    {
        TreeItem* g = group ? working->treeItemByString(QString::fromLatin1(group)) : working.get();
        return g ? g->treeItemByStringChild(QString::fromLatin1(name)) : nullptr;
    }

    Menus menus;
    ManualClock clock;
    Host host{nullptr, &clock};
    SceneSource inputs;
    PacketRecorder recorder{&host, &clock};
    LogRecorder log{LogRecorder::DebugLines};
    std::unique_ptr<TreeItem> root;
    TreeItem* slotsNode = nullptr;
    std::unique_ptr<TreeItem> working;

private:
    void hook(TreeItem* scene, const char* group, const char* name, const char* slot)
    {
        TreeItem* g = group ? scene->treeItemByString(QString::fromLatin1(group)) : scene;
        if (TreeItem* value = g ? g->treeItemByStringChild(QString::fromLatin1(name)) : nullptr)
            QObject::connect(value, SIGNAL(sigValueString(QString)), &host, slot);
    }
};

class TestHostBinding : public QObject
{
    Q_OBJECT

private slots:
    void bindsTheScene();
    void followsTheSelectedScene();
    void menuLeavesReachTheEngine();
    void curveFollowsTableLeaf();
    void wrongValueTypeKeepsField_data();
    void wrongValueTypeKeepsField();
    void missingGroupIsLoggedAndSkipped();
    void accessPtr_data();
    void accessPtr();
    void everyKeyPlaysItsNotes();
    void sampleScenesPlayTheirNotes();
    void noteOffsSurviveSceneChangeAndRevert();
    void initAcceptsAnyFrontPanel();
};

void TestHostBinding::bindsTheScene()
{
    SceneRig rig;
    QVERIFY(!rig.host.sceneSelected);
    rig.select("1");
    QVERIFY(rig.host.sceneSelected);

    const Host& h = rig.host;
    QCOMPARE(h.CtlNum1, 1);
    QCOMPARE(h.CtlNum2, 7);
    QCOMPARE(h.Velocity_Modline.Gain, 1.0);
    QCOMPARE(h.Velocity_Modline.Min, 1);
    QCOMPARE(h.Velocity_Modline.Max, 127);
    QCOMPARE(h.Voice_Settings_B.Channel, 1);
    QCOMPARE(h.Voice_Settings_B.Transpose, 12);
    QCOMPARE(h.Voice_Settings_B.Bank, 3);
    QCOMPARE(h.Voice_Settings_B.Program_Change, 42);
    QCOMPARE(h.Voice_Settings_B.Bend_Range, 2);
    QCOMPARE(h.Key_Notes[0].Note_1, 48);
    QCOMPARE(h.Key_Notes[12].Note_3, 79);
    QCOMPARE(h.Key_Notes[12].Note_4, -1);

    // The input settings lie outside the scenes: searched, logged and left alone.
    const QString missing = QStringLiteral("accessPtr: could not find item[Input_Settings]");
    QCOMPARE(rig.log.lines, (QStringList{missing, missing, missing, "slotSourceVelocityA[+Velocity]"}));
    QCOMPARE(h.Global_Sensitivity, 0.0);
    QCOMPARE(h.On_Threshold, 0);
}

void TestHostBinding::followsTheSelectedScene()
{
    SceneRig rig;
    rig.select("1");
    rig.select("2");
    const Host& h = rig.host;
    QCOMPARE(h.Velocity_Modline.Offset, -3);
    QCOMPARE(h.Velocity_Modline.Max, 100);
    QCOMPARE(h.Velocity_Modline.Smooth, 4);
    QCOMPARE(h.Voice_Settings_A.Channel, 3);
    QCOMPARE(h.Voice_Settings_A.Transpose, -12);
    QCOMPARE(h.Key_Notes[4].Note_1, 64);
    QCOMPARE(h.Key_Notes[4].Note_2, -1);

    // A numeric edit reaches the engine at the next emission of the copy's values, as on revert.
    TreeItem* channel = rig.leaf("Voice_Settings_A::", "Channel");
    channel->slotSetInt(9);
    QCOMPARE(h.Voice_Settings_A.Channel, 3);
    rig.working->revert();
    QCOMPARE(h.Voice_Settings_A.Channel, 3);
    channel->slotSetInt(9);
    rig.working->ssEmitValues();
    QCOMPARE(h.Voice_Settings_A.Channel, 9);
}

void TestHostBinding::menuLeavesReachTheEngine()
{
    SceneRig rig;
    rig.select("2");
    const Host& h = rig.host;
    QCOMPARE(h.voiceA->sourceVelocity, 2);
    QCOMPARE(h.voiceB->sourceVelocity, 3);
    QCOMPARE(h.voiceA->noteMode, 1);
    QCOMPARE(h.voiceB->noteMode, 4);
    QCOMPARE(h.keySafetyMode, 1);
    QVERIFY(rig.log.lines.contains(QStringLiteral("slotSourceVelocityA[+Velocity]")));
    // Only the velocity sources are hooked; the other destinations keep -1.
    QCOMPARE(h.voiceA->sourceBend, -1);

    // A menu edit reaches the engine at once; a label the table does not hold gives 0.
    rig.leaf("Velocity_Modline::", "Source_B")->slotSetText(QStringLiteral("Loudness"));
    QCOMPARE(h.voiceB->sourceVelocity, 0);
    rig.leaf(nullptr, "Foot_Mode")->slotSetText(QStringLiteral("Single Key"));
    QCOMPARE(h.keySafetyMode, 2);
    rig.leaf("Voice_Settings_A::", "Note_Mode")->slotSetText(QStringLiteral("Toggle"));
    QCOMPARE(h.voiceA->noteMode, 3);
}

void TestHostBinding::curveFollowsTableLeaf()
{
    SceneRig rig;
    rig.select("1");
    QCOMPARE(rig.host.Velocity_Modline.Shape, 0);
    rig.select("2");
    QCOMPARE(rig.host.Velocity_Modline.Shape, 4);
    QCOMPARE(rig.host.Bend_Modline.Shape, 0);

    // The curve plays: scene 2 doubles the velocity, takes 3 off and bends it logarithmically.
    rig.host.VelocityB(0);
    rig.recorder.packets.clear();
    rig.clock.advanceTo(100);
    rig.host.slotMidiControllerRx(0, 40, 20);
    rig.host.slotMidiControllerRx(0, 40, 30);
    rig.host.slotMidiControllerRx(0, 40, 25);
    const int velocity = qMin(100, int(table_Logarithmic[2 * 30 - 3]));
    QCOMPARE(rig.recorder.packets,
             QStringList{QStringLiteral("100: 93 30 %1").arg(velocity, 2, 16, QLatin1Char('0')).toUpper()});

    // Picking another curve reaches the engine at once; an unknown label plays linear.
    TreeItem* table = rig.leaf("Velocity_Modline::", "Table");
    table->slotSetText(QStringLiteral("3 Cos"));
    QCOMPARE(rig.host.Velocity_Modline.Shape, 2);
    table->slotSetText(QStringLiteral("Cos"));
    QCOMPARE(rig.host.Velocity_Modline.Shape, -1);

    // A scene without a curve keeps the previous one, and says no more than the binding always says.
    TreeItem* scene = rig.slot("2");
    TreeItem* group = scene->treeItemByString(QStringLiteral("Velocity_Modline::"));
    TreeItem* tableKey = group->treeItemByString(QStringLiteral("Table"));
    group->childList.removeOne(tableKey);
    delete tableKey;
    rig.log.clear();
    rig.select(scene);
    QCOMPARE(rig.host.Velocity_Modline.Shape, -1);
    QCOMPARE(rig.log.lines.filter(QStringLiteral("accessPtr")).size(), 3);
}

void TestHostBinding::wrongValueTypeKeepsField_data()
{
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("field"); // 0 Velocity Gain*100, 1 voice A Channel, 2 Key_1 Note_1

    QTest::newRow("integer gain") << QByteArray("Velocity_Modline::") << QByteArray("Gain") << QVariant(2ULL)
                                  << 0;
    QTest::newRow("text gain") << QByteArray("Velocity_Modline::") << QByteArray("Gain") << QVariant("2.0")
                               << 0;
    QTest::newRow("double channel") << QByteArray("Voice_Settings_A::") << QByteArray("Channel")
                                    << QVariant(5.0) << 1;
    QTest::newRow("null note") << QByteArray("Key_1::") << QByteArray("Note_1") << QVariant() << 2;
    QTest::newRow("bool note") << QByteArray("Key_1::") << QByteArray("Note_1") << QVariant(true) << 2;
}

// A leaf whose value type does not match its binding writes nothing: the field keeps the value of the
// previous scene.
void TestHostBinding::wrongValueTypeKeepsField()
{
    QFETCH(QByteArray, group);
    QFETCH(QByteArray, name);
    QFETCH(QVariant, value);
    QFETCH(int, field);

    SceneRig rig;
    auto read = [&] {
        const Host& h = rig.host;
        return field == 0   ? int(h.Velocity_Modline.Gain * 100)
               : field == 1 ? h.Voice_Settings_A.Channel
                            : h.Key_Notes[0].Note_1;
    };
    rig.select("1");
    const int before = read();

    TreeItem* other = rig.slot("2")
                          ->treeItemByString(QString::fromLatin1(group))
                          ->treeItemByStringChild(QString::fromLatin1(name));
    *other->itemValue = value;
    rig.select("2");
    QCOMPARE(read(), before);
}

void TestHostBinding::missingGroupIsLoggedAndSkipped()
{
    SceneRig rig;
    TreeItem* scene = rig.slot("1");
    TreeItem* velocity = scene->treeItemByString(QStringLiteral("Velocity_Modline::"));
    velocity->parentItem->childList.removeOne(velocity);
    delete velocity;

    rig.select(scene);
    const QStringList notFound = rig.log.lines.filter(QStringLiteral("accessPtr"));
    // Once per bound field (Gain, Max, Min, Offset, Smooth), and three times for the input settings.
    QCOMPARE(notFound.count(QStringLiteral("accessPtr: could not find item[Velocity_Modline::]")), 5);
    QCOMPARE(notFound.size(), 8);
    QCOMPARE(rig.host.Bend_Modline.Max, 127);
    QCOMPARE(rig.host.Velocity_Modline.Max, 0);
}

void TestHostBinding::accessPtr_data()
{
    QTest::addColumn<bool>("fromScene");
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("found"); // the found node's text, "" for none
    QTest::addColumn<QStringList>("log");

    QTest::newRow("group and leaf") << true << QByteArray("Key_2::") << QByteArray("Note_1") << "50"
                                    << QStringList{};
    QTest::newRow("group only") << true << QByteArray("Key_2::") << QByteArray()
                                << "Key_2::" << QStringList{};
    QTest::newRow("leaf only") << true << QByteArray() << QByteArray("CtlNum2") << "7" << QStringList{};
    QTest::newRow("missing group") << true << QByteArray("Key_14::") << QByteArray("Note_1") << ""
                                   << QStringList{"accessPtr: could not find item[Key_14::]"};
    QTest::newRow("missing leaf") << true << QByteArray("Key_2::") << QByteArray("Note_6") << ""
                                  << QStringList{"accessPtr: could not find item[Note_6]"};
    QTest::newRow("no scene, group") << false << QByteArray("Key_2::") << QByteArray("Note_1") << ""
                                     << QStringList{"accessPtr: could not find item[Key_2::]"};
    QTest::newRow("no scene, no group")
        << false << QByteArray() << QByteArray("Note_1") << "" << QStringList{};
}

void TestHostBinding::accessPtr()
{
    QFETCH(bool, fromScene);
    QFETCH(QByteArray, group);
    QFETCH(QByteArray, name);
    QFETCH(QString, found);
    QFETCH(QStringList, log);

    SceneRig rig;
    TreeItem* item =
        rig.host.accessPtr(fromScene ? rig.slot("1") : nullptr, group.isNull() ? nullptr : group.constData(),
                           name.isNull() ? nullptr : name.constData());
    QCOMPARE(item ? item->itemValue->toString() : QString(), found);
    QCOMPARE(rig.log.lines, log);
}

// Every key of the sample scene, pressed and released in turn, plays its three notes on voice A and,
// an octave up, on voice B, each matched by its note-off.
void TestHostBinding::everyKeyPlaysItsNotes()
{
    SceneRig rig;
    rig.select("1");
    QStringList expected;
    for (int k = 0; k < 13; ++k) {
        const qint64 t = 200 * k;
        const int controller = 40 + 2 * k + (k % 2); // top or bottom sensor
        rig.clock.advanceTo(t);
        rig.host.slotMidiControllerRx(0, controller, 50);
        rig.clock.advanceTo(t + 30);
        rig.host.slotMidiControllerRx(0, controller, 0);
        rig.clock.advanceTo(t + 199);
        const QList<int> notes{48 + 2 * k, 52 + 2 * k, 55 + 2 * k};
        for (const char* status : {"90", "91"}) {
            const int transpose = status[1] == '1' ? 12 : 0;
            for (int n : notes)
                expected << QStringLiteral("%1: %2 %3 32")
                                .arg(t + 20)
                                .arg(status)
                                .arg(n + transpose, 2, 16)
                                .toUpper();
        }
        for (const char* status : {"90", "91"}) {
            const int transpose = status[1] == '1' ? 12 : 0;
            for (int n : notes)
                expected << QStringLiteral("%1: %2 %3 00")
                                .arg(t + 30)
                                .arg(status)
                                .arg(n + transpose, 2, 16)
                                .toUpper();
        }
    }
    QCOMPARE(rig.recorder.packets, expected);
}

// Each scene of the sample document, selected in turn: when voice A is in Normal mode every key plays
// its notes, transposed, on both voices (voice A first, each in ascending pitch, a note listed twice
// once, a pitch out of range not at all), and its release sends the matching note-offs; in any other
// mode a press plays nothing.
void TestHostBinding::sampleScenesPlayTheirNotes()
{
    SceneRig rig(QStringLiteral(TARSIN_SOURCE_DIR "/presets/tarsin.json"));
    QVERIFY(rig.slotsNode);
    int scenesPlayed = 0;
    qint64 t = 0;
    for (TreeItem* slot : std::as_const(rig.slotsNode->childList)) {
        rig.select(slot);
        const bool normal = rig.leaf("Voice_Settings_A::", "Note_Mode")->itemValue->toString() == "Normal";
        scenesPlayed += normal ? 1 : 0;
        for (int k = 0; k < 13; ++k) {
            const QString key = QStringLiteral("Key_%1::").arg(k + 1);
            QStringList on;
            QStringList off;
            for (const char* voice : {"Voice_Settings_A::", "Voice_Settings_B::"}) {
                const int channel = qBound(0, rig.leaf(voice, "Channel")->itemValue->toInt(), 15);
                const int transpose = rig.leaf(voice, "Transpose")->itemValue->toInt();
                QSet<int> pitches;
                for (int n = 1; n <= 5; ++n) {
                    const int note = rig.leaf(qPrintable(key), qPrintable(QStringLiteral("Note_%1").arg(n)))
                                         ->itemValue->toInt();
                    if (note != -1 && note + transpose >= 0 && note + transpose <= 127)
                        pitches.insert(note + transpose);
                }
                QList<int> sorted(pitches.cbegin(), pitches.cend());
                std::sort(sorted.begin(), sorted.end());
                for (int p : std::as_const(sorted)) {
                    on << QStringLiteral("%1 %2 vv")
                              .arg(0x90 | channel, 2, 16)
                              .arg(p, 2, 16, QLatin1Char('0'));
                    off << QStringLiteral("%1 %2 00")
                               .arg(0x90 | channel, 2, 16)
                               .arg(p, 2, 16, QLatin1Char('0'));
                }
            }
            rig.recorder.bytes.clear();
            rig.clock.advanceTo(t);
            emit rig.inputs.sigMidiControllerRx(0, 40 + 2 * k, 70);
            emit rig.inputs.sigMidiControllerRx(0, 40 + 2 * k, 60);
            rig.clock.advanceTo(t + 30);
            emit rig.inputs.sigMidiControllerRx(0, 40 + 2 * k, 0);
            t += 200;
            rig.clock.advanceTo(t);

            QStringList sent;
            for (const QByteArray& b : std::as_const(rig.recorder.bytes)) {
                QByteArray shown = b;
                if (shown[2] != 0)
                    shown[2] = char(0xFF);
                sent << QString::fromLatin1(shown.toHex(' '))
                            .replace(QLatin1String("ff"), QLatin1String("vv"));
            }
            QCOMPARE(sent, normal ? on + off : QStringList{});
        }
    }
    QVERIFY(scenesPlayed > 0);
}

void TestHostBinding::noteOffsSurviveSceneChangeAndRevert()
{
    SceneRig rig;
    rig.select("1");
    rig.host.slotMidiControllerRx(0, 40, 50);
    rig.host.slotMidiControllerRx(0, 40, 40);
    QCOMPARE(rig.recorder.packets.size(), 6);

    // Scene 2 plays voice A on channel 3, an octave down, with voice B in Hold: a revert of an edited
    // transpose and the change of scene must not strand the notes of scene 1.
    rig.leaf("Voice_Settings_A::", "Transpose")->slotSetInt(5);
    rig.working->ssEmitValues();
    QCOMPARE(rig.host.Voice_Settings_A.Transpose, 5);
    rig.working->revert();
    rig.select("2");
    rig.host.slotMidiControllerRx(0, 40, 0);
    QCOMPARE(rig.recorder.packets.mid(6), (QStringList{"0: 90 30 00", "0: 90 34 00", "0: 90 37 00",
                                                       "0: 91 3C 00", "0: 91 40 00", "0: 91 43 00"}));
}

void TestHostBinding::initAcceptsAnyFrontPanel()
{
    SceneRig rig;
    rig.host.init(nullptr);
    QCOMPARE(rig.host.voiceB->voiceIndex, 1);

    QObject panel;
    QObject form(&panel);
    form.setObjectName(QStringLiteral("modline_1"));
    rig.host.init(&panel);
    QCOMPARE(rig.host.voiceA->voiceIndex, 0);
    QCOMPARE(rig.host.voiceB->voiceIndex, 1);
}

QTEST_GUILESS_MAIN(TestHostBinding)
#include "tst_hostbinding.moc"
