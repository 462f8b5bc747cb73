// The upload road with the real editor in a real X window and the simulated device on a JACK server of the
// test's own: the user opens the setlist window, places a scene, presses the update button, and the device
// receives the image of the setlist's scenes and then the settings; closing the main window while the
// setlist window is open quits the editor.
#include "deviceroad.h"
#include "editorprocess.h"
#include "jackserver.h"
#include "menus.h"
#include "presetfiles.h"
#include "presetmanager.h"
#include "setlistart.h"
#include "simprocess.h"
#include "standaloneimage.h"

#include <QtTest>

namespace {

// The records the editor must have compiled for the used positions of this setlist, from the document
// in `folder`, as hexadecimal text.
QStringList expectedRecords(const QString& folder, const QList<QString>& setlist, QList<int>* positions)
{
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    const Menus menus; // the labels of the document compile to the device's numbers through these tables
    PresetManager manager;
    manager.start(nullptr);
    QList<QString> reslotted;
    for (int p = 0; p < setlist.size(); ++p) {
        if (setlist.at(p) != QLatin1String("Off")) {
            reslotted << QString::number(p) + QLatin1Char(' ') + setlist.at(p);
            *positions << p;
        }
    }
    StandaloneImage image(manager.presetRoot(), reslotted);
    QDir::setCurrent(previous);
    QStringList records;
    const auto* bytes = reinterpret_cast<const char*>(image.imageRaw());
    for (int i = 0; i < image.sceneCount(); ++i)
        records << QString::fromLatin1(
            QByteArray(bytes + i * StandaloneImage::kRecordLen, StandaloneImage::kRecordLen).toHex());
    return records;
}

} // namespace

class TestSetlistRoad : public QObject, private DeviceRoad
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Ends the editor and the device before the JACK server, which the base's members outlive.
    void cleanup() { endRoad(); }
    void uploadFollowsTheSetlistWindow();
    void closingTheMainWindowQuitsWithTheSetlistWindowOpen();

private:
    // Starts the device and the editor, and opens the setlist window from the front panel.
    void openSetlistWindow();

    JackServer m_server;
    WId m_setlist = 0;
};

void TestSetlistRoad::initTestCase()
{
    if (!JackServer::installed())
        QSKIP("jackd is not installed (Debian package jackd2): the end-to-end roads cannot run here");
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

void TestSetlistRoad::openSetlistWindow()
{
    plugInAndStart();
    if (QTest::currentTestFailed())
        return;
    // The device's ports are open both ways once the editor's first firmware query arrives.
    QVERIFY(!m_sim->nextLineOf(QStringLiteral("firmware-query")).isEmpty());

    FrontPanelMap panel;
    QVERIFY(panel.isValid());
    QVERIFY(m_editor->click(m_main, m_origin + panel.center(QStringLiteral("open1"))));
    m_setlist = m_editor->waitForWindowOfSize(EditorWindows::kSetlist);
    QVERIFY(m_setlist);
}

void TestSetlistRoad::uploadFollowsTheSetlistWindow()
{
    openSetlistWindow();
    if (QTest::currentTestFailed())
        return;
    EditorProcess& editor = *m_editor;
    QVERIFY(!editor.screenshot(m_setlist, QStringLiteral("setlist-road-window")).isEmpty());

    // Position 20 is "Off" in the sample setlist: its menu offers "Off", then the scenes; the second scene.
    QCOMPARE(PresetFiles::setlist(editor.setlistFile()).value(20), QStringLiteral("Off"));
    const QPoint row20 = SetlistArt::rowTopLeft(20) + QPoint(SetlistArt::kRegionWidth / 2, 10);
    QVERIFY(editor.openMenu(m_setlist, row20));
    QVERIFY(editor.key(
        {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
    QList<QString> placed;
    QVERIFY(QTest::qWaitFor([&] {
        placed = PresetFiles::setlist(editor.setlistFile());
        return placed.value(20) != QLatin1String("Off");
    }));
    QCOMPARE(placed.size(), 128);
    QVERIFY(placed.value(20).startsWith(QLatin1String("2 ")));
    QVERIFY(!editor.screenshot(m_setlist, QStringLiteral("setlist-road-placed")).isEmpty());

    // The setlist window stands over the front panel (no window manager places it elsewhere): close it,
    // as a user would, before reaching for the update button.
    QVERIFY(editor.close(m_setlist));
    QVERIFY(editor.waitUntilGone(m_setlist));
    FrontPanelMap panel;
    QVERIFY(editor.click(m_main, m_origin + panel.center(QStringLiteral("updateButtonPng1"))));
    const QString image = m_sim->nextLineOf(QStringLiteral("image"));
    QVERIFY2(!image.isEmpty(), qPrintable(editor.lines().join(QLatin1Char('\n'))));
    // The settings follow the image.
    QVERIFY(m_sim->nextLine().startsWith(QLatin1String("settings ")));

    QList<int> positions;
    const QStringList expected = expectedRecords(editor.dataFolder(), placed, &positions);
    const QStringList records = SimProcess::field(image, QStringLiteral("records")).split(QLatin1Char(','));
    QCOMPARE(SimProcess::field(image, QStringLiteral("count")).toInt(), int(positions.size()));
    QCOMPARE(records.size(), positions.size());
    for (int i = 0; i < records.size(); ++i) {
        QCOMPARE(QByteArray::fromHex(records.at(i).toLatin1()).at(0), char(positions.at(i)));
        QCOMPARE(records.at(i), expected.at(i));
    }

    // Quit as a user does, so that the editor leaves the JACK server as a client should.
    QVERIFY(editor.close(m_main));
    QVERIFY2(editor.waitForExit(), qPrintable(editor.error()));
}

// The setlist window does not keep the editor alive: closing the main window quits, and the quit sequence
// hands the device back to standalone play.
void TestSetlistRoad::closingTheMainWindowQuitsWithTheSetlistWindowOpen()
{
    openSetlistWindow();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_editor->close(m_main));
    QVERIFY2(m_editor->waitForLine(QRegularExpression(QStringLiteral("^about to quit$"))) >= 0,
             qPrintable(m_editor->lines().join(QLatin1Char('\n'))));
    QVERIFY2(m_editor->waitForExit(), qPrintable(m_editor->error()));
    QVERIFY(m_sim->nextLineOf(QStringLiteral("standalone")).contains(QLatin1String("state=1")));
    QVERIFY(m_sim->nextLineOf(QStringLiteral("tether")).contains(QLatin1String("state=0")));
}

QTEST_MAIN(TestSetlistRoad)
#include "tst_setlistroad.moc"
