// The editor as a real program talking to the simulated device over a JACK server of the test's own: the
// firmware query schedule, the device's keys playing the selected scene on the expander, and the commands
// that hand the device back at quit.
#include "devicecommands.h"
#include "editorprocess.h"
#include "jackserver.h"
#include "simprocess.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

namespace {

const QRegularExpression kConnected(QStringLiteral("^device manager is connected$"));

QString hex(const void* bytes, int length)
{
    return QString::fromLatin1(QByteArray(static_cast<const char*>(bytes), length).toHex());
}

// The simulated device and the editor, started in this order. The editor quits through its window at the
// end, so that its JACK client leaves the server before the next test starts its own.
struct Link
{
    ~Link()
    {
        if (editor.isRunning()) {
            if (const WId window = editor.mainWindow(5000))
                editor.close(window);
            editor.waitForFinished();
        }
        sim.stop();
    }

    SimProcess sim;
    EditorProcess editor;
};

} // namespace

class TestDeviceLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void firmwareQuerySchedule_data();
    void firmwareQuerySchedule();
    void deviceKeysPlayTheSelectedScene();
    void quitHandsTheDeviceBackBeforeTheDocumentIsWritten();

private:
    // Starts the device, then the editor, and waits until the editor's device input is open.
    void startBoth(Link& link, const QStringList& simArguments);

    JackServer m_server;
};

void TestDeviceLink::initTestCase()
{
    if (!JackServer::installed())
        QSKIP("jackd is not installed (Debian package jackd2): the end-to-end tests cannot run here");
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

void TestDeviceLink::startBoth(Link& link, const QStringList& simArguments)
{
    QString error;
    QVERIFY2(link.sim.start(simArguments, &error), qPrintable(error));
    QVERIFY2(link.editor.start(), qPrintable(link.editor.error()));
    QVERIFY2(link.editor.waitForLine(kConnected) >= 0, qPrintable(link.editor.lines().join('\n')));
}

void TestDeviceLink::firmwareQuerySchedule_data()
{
    QTest::addColumn<bool>("answers");
    QTest::addColumn<int>("queries");
    QTest::newRow("answering device") << true << 1;
    QTest::newRow("silent device") << false << 3;
}

// The first query leaves about three seconds after the device's port opened, the others two seconds apart;
// there are never more than three, and an answer ends them. Only lower bounds are checked: a loaded machine
// may be late, never early.
void TestDeviceLink::firmwareQuerySchedule()
{
    QFETCH(bool, answers);
    QFETCH(int, queries);

    Link link;
    SimProcess& sim = link.sim;
    EditorProcess& editor = link.editor;
    QElapsedTimer clock;
    clock.start();
    startBoth(link, answers ? QStringList() : QStringList{"--silent"});
    const qint64 opened = clock.elapsed();

    qint64 previous = opened;
    for (int i = 0; i < queries; ++i) {
        QCOMPARE(sim.nextLine(10000), QString("firmware-query"));
        const qint64 at = clock.elapsed();
        qInfo("query %d left %lld ms after the %s", i + 1, at - previous,
              i == 0 ? "port opened" : "one before");
        QVERIFY2(at - previous >= (i == 0 ? 2500 : 1500), qPrintable(QString::number(at - previous)));
        previous = at;
    }
    if (answers)
        QVERIFY(editor.waitForLine(QRegularExpression("sysex rx")) >= 0);
    // No further query within the time another one would take.
    QCOMPARE(sim.nextLine(3000), QString());
    // The port stayed open all along: the schedule was not restarted.
    QCOMPARE(editor.lines().filter(kConnected).size(), 1);
}

// A key pressed on the device plays the notes of key 1 of the scene selected at start, the sample
// document's slot 1 (36, 40, 43 and 48 on voice A's channel 1).
void TestDeviceLink::deviceKeysPlayTheSelectedScene()
{
    Link link;
    SimProcess& sim = link.sim;
    startBoth(link, {});
    QVERIFY(link.editor.mainWindow());

    sim.write("0 1 top 20\n5 1 top 90\n1 1 top 80\n24 1 top 0\n");
    const QSet<int> expected{36, 40, 43, 48};
    QSet<int> played;
    const QRegularExpression noteOn(QStringLiteral("^expander 90([0-9a-f]{2})([0-9a-f]{2})$"));
    const auto take = [&](const QString& line) {
        const QRegularExpressionMatch m = noteOn.match(line);
        if (m.hasMatch() && m.captured(2) != QLatin1String("00"))
            played.insert(m.captured(1).toInt(nullptr, 16));
    };
    // Until the four notes came (a loaded machine may take long), then whatever follows them within a pause.
    const QDeadlineTimer deadline(120000);
    while (!played.contains(expected) && !deadline.hasExpired()) {
        const QString line = sim.nextLine(int(qMax<qint64>(deadline.remainingTime(), 1)));
        if (line.isEmpty())
            break;
        take(line);
    }
    for (QString line = sim.nextLine(2000); !line.isEmpty(); line = sim.nextLine(2000))
        take(line);
    QCOMPARE(played, expected);
}

// Closing the window quits: the device receives the standalone command and then the tether command, byte
// for byte, and the editor sends both before it rewrites the preset document.
void TestDeviceLink::quitHandsTheDeviceBackBeforeTheDocumentIsWritten()
{
    Link link;
    SimProcess& sim = link.sim;
    EditorProcess& editor = link.editor;
    startBoth(link, {"--raw"});
    const WId window = editor.mainWindow();
    QVERIFY(window);
    // The firmware check is over before the quit: nothing else leaves for the device.
    QCOMPARE(sim.nextLine(10000), QStringLiteral("received ") + hex(fw_query_syx, FW_QUERY_SYX_LEN));
    QCOMPARE(sim.nextLine(), QString("firmware-query"));
    QVERIFY(editor.waitForLine(QRegularExpression("sysex rx")) >= 0);
    const QDateTime written = QFileInfo(editor.presetFile()).lastModified();

    char* bytes = nullptr;
    int length = 0;
    QVERIFY(t_device_standalone(&bytes, &length, 1, 0));
    const QString standalone = hex(bytes, length);
    QVERIFY(t_device_tether(&bytes, &length, 0, 0));
    const QString tether = hex(bytes, length);

    const int before = editor.lineCount();
    QVERIFY(editor.close(window));
    QVERIFY2(editor.waitForExit(), qPrintable(editor.error()));

    QStringList device;
    for (QString line = sim.nextLine(); !line.isEmpty(); line = sim.nextLine(1000))
        device << line;
    QCOMPARE(device, (QStringList{"received " + standalone, "standalone state=1 save=0 count=0",
                                  "received " + tether, "tether state=0 save=0 count=0"}));

    // The editor's own order: two sysex sends, then the save, then its last words.
    QStringList quit;
    const QStringList lines = editor.lines().mid(before);
    for (const QString& line : lines) {
        if (line.contains(QLatin1String("slotSysexTxIO len")))
            quit << QStringLiteral("send");
        else if (line == QLatin1String("slotSave") || line == QLatin1String("about to quit"))
            quit << line;
    }
    QCOMPARE(quit, (QStringList{"send", "send", "slotSave", "about to quit"}));
    // Nothing changed the document, which the file holds already: the save writes nothing.
    QCOMPARE(QFileInfo(editor.presetFile()).lastModified(), written);
}

QTEST_MAIN(TestDeviceLink)
#include "tst_devicelink.moc"
