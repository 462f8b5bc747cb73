// The editor as a user meets it: the real program in a real X window, over a JACK server of the test's own,
// with the simulated device plugged in. Each road leaves a screenshot in the build's screenshot folder.
#include "editorprocess.h"
#include "jackserver.h"
#include "simprocess.h"

#include <QtTest>

class TestEditorRoads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startAndQuit();

private:
    JackServer m_server;
};

void TestEditorRoads::initTestCase()
{
    if (!JackServer::installed())
        QSKIP("jackd is not installed (Debian package jackd2): the end-to-end roads cannot run here");
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

// Start with the device plugged in, show the window, and quit through the window's close button: the quit
// sequence runs and the program ends cleanly.
void TestEditorRoads::startAndQuit()
{
    SimProcess sim;
    QString error;
    QVERIFY2(sim.start({}, &error), qPrintable(error));

    EditorProcess editor;
    QVERIFY2(editor.start(), qPrintable(editor.error()));
    const WId window = editor.mainWindow();
    QVERIFY2(window, qPrintable(editor.lines().join(QLatin1Char('\n'))));
    QVERIFY(!editor.screenshot(window, QStringLiteral("road-start")).isEmpty());

    // Help > About, by mouse and keyboard.
    QVERIFY(editor.click(window, QPoint(20, 10)));
    QVERIFY(editor.key({QStringLiteral("Down"), QStringLiteral("Return")}));
    const WId about = editor.waitForWindow(QStringLiteral("About Application"));
    QVERIFY2(about, "Help > About opened no box");
    QVERIFY(!editor.screenshot(about, QStringLiteral("road-start-about")).isEmpty());
    QVERIFY(editor.key({QStringLiteral("Return")}));
    QTRY_VERIFY(!editor.waitForWindow(QStringLiteral("About Application"), 200));

    QVERIFY(editor.close(window));
    QVERIFY2(editor.waitForLine(QRegularExpression(QStringLiteral("^about to quit$"))) >= 0,
             qPrintable(editor.lines().join(QLatin1Char('\n'))));
    QVERIFY(editor.waitForFinished());
    QCOMPARE(editor.exitCode(), 0);
}

QTEST_MAIN(TestEditorRoads)
#include "tst_editorroads.moc"
