// The setlist window with the real editor in a real X window, beside the simulated device on a JACK server
// of the test's own.
#include "editorprocess.h"
#include "jackserver.h"
#include "simprocess.h"

#include <QtTest>

class TestSetlistRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void closingTheMainWindowQuitsWithTheSetlistWindowOpen();

private:
    // Starts the device and the editor, and opens the setlist window from the front panel.
    void openSetlistWindow();

    JackServer m_server;
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<EditorProcess> m_editor;
    WId m_main = 0;
    WId m_setlist = 0;
    QPoint m_origin;
};

void TestSetlistRoad::initTestCase()
{
    if (!JackServer::installed())
        QSKIP("jackd is not installed (Debian package jackd2): the end-to-end roads cannot run here");
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

void TestSetlistRoad::openSetlistWindow()
{
    m_sim = std::make_unique<SimProcess>();
    QString error;
    QVERIFY2(m_sim->start({}, &error), qPrintable(error));
    m_editor = std::make_unique<EditorProcess>();
    QVERIFY2(m_editor->start(), qPrintable(m_editor->error()));
    m_main = m_editor->mainWindow();
    QVERIFY2(m_main, qPrintable(m_editor->lines().join(QLatin1Char('\n'))));

    FrontPanelMap panel;
    QVERIFY(panel.isValid());
    m_origin = m_editor->frontPanelOrigin(m_main);
    QVERIFY(m_editor->click(m_main, m_origin + panel.center(QStringLiteral("open1"))));
    m_setlist = 0;
    QVERIFY(QTest::qWaitFor([&] {
        for (const EditorProcess::Window& window : m_editor->windows()) {
            if (window.geometry.size() == QSize(662, 752))
                m_setlist = window.id;
        }
        return m_setlist != 0;
    }));
    QTest::qWait(300); // the first frame
}

// The setlist window does not keep the editor alive: closing the main window quits and runs the quit
// sequence.
void TestSetlistRoad::closingTheMainWindowQuitsWithTheSetlistWindowOpen()
{
    openSetlistWindow();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!m_editor->screenshot(m_setlist, QStringLiteral("setlist-road-window")).isEmpty());
    QVERIFY(m_editor->close(m_main));
    QVERIFY2(m_editor->waitForLine(QRegularExpression(QStringLiteral("^about to quit$"))) >= 0,
             qPrintable(m_editor->lines().join(QLatin1Char('\n'))));
    QVERIFY(m_editor->waitForFinished());
    QCOMPARE(m_editor->exitCode(), 0);
}

QTEST_MAIN(TestSetlistRoad)
#include "tst_setlistroad.moc"
