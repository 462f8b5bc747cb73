// The save dialog in the running editor: the real program in a real X window, over a JACK server of the
// test's own, driven by mouse and keyboard.
#include "editorprocess.h"
#include "jackserver.h"

#include <QFile>
#include <QtTest>

namespace {

const QSize kDialogSize(286, 145);
// Centres of the dialogs' buttons, in dialog coordinates.
const QPoint kCancelButton(104, 111);
const QPoint kSaveButton(184, 111);

// The editor's dialog window once it shows: its small fixed size tells it from the main window.
WId waitForDialog(EditorProcess& editor, int timeoutMs)
{
    WId found = 0;
    (void)QTest::qWaitFor(
        [&] {
            for (const EditorProcess::Window& window : editor.windows()) {
                if (window.geometry.size() == kDialogSize) {
                    found = window.id;
                    return true;
                }
            }
            return !editor.isRunning();
        },
        timeoutMs);
    if (found)
        QTest::qWait(300); // the first frame
    return found;
}

bool isShown(EditorProcess& editor, WId window)
{
    for (const EditorProcess::Window& shown : editor.windows()) {
        if (shown.id == window)
            return true;
    }
    return false;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestDialogRoads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void saveStoresTheSceneIntoItsSlot();

private:
    void quit(EditorProcess& editor, WId mainWindow);
    QString log(EditorProcess& editor) { return editor.lines().join(QLatin1Char('\n')); }

    JackServer m_server;
};

void TestDialogRoads::initTestCase()
{
    if (!JackServer::installed())
        QSKIP("jackd is not installed (Debian package jackd2): the end-to-end roads cannot run here");
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

void TestDialogRoads::quit(EditorProcess& editor, WId mainWindow)
{
    QVERIFY(editor.close(mainWindow));
    QVERIFY2(editor.waitForFinished(), qPrintable(log(editor)));
    QCOMPARE(editor.exitCode(), 0);
}

// The front panel's save button opens the dialog on the selected scene (the lowest slot at start); a blank
// name is refused; a new name is stored into that slot; Cancel saves nothing.
void TestDialogRoads::saveStoresTheSceneIntoItsSlot()
{
    EditorProcess editor;
    QVERIFY2(editor.start(), qPrintable(editor.error()));
    const WId mainWindow = editor.mainWindow();
    QVERIFY2(mainWindow, qPrintable(log(editor)));
    FrontPanelMap map;
    QVERIFY(map.isValid());
    const QByteArray document = readFile(editor.presetFile());

    QVERIFY(editor.click(mainWindow,
                         editor.frontPanelOrigin(mainWindow) + map.center(QStringLiteral("saveButton"))));
    const WId dialog = waitForDialog(editor, 10000);
    QVERIFY2(dialog, qPrintable(log(editor)));
    QVERIFY(!editor.screenshot(dialog, QStringLiteral("save-dialog")).isEmpty());

    // The proposed name is selected: typing replaces it.
    QVERIFY(editor.key({QStringLiteral("BackSpace")}));
    QVERIFY(editor.click(dialog, kSaveButton));
    QVERIFY(!editor.screenshot(dialog, QStringLiteral("save-dialog-refused")).isEmpty());
    QVERIFY(isShown(editor, dialog));
    QCOMPARE(readFile(editor.presetFile()), document);

    QVERIFY(editor.type(QStringLiteral("Deep Chords")));
    QVERIFY(editor.click(dialog, kSaveButton));
    QTRY_VERIFY(!isShown(editor, dialog));
    const QByteArray saved = readFile(editor.presetFile());
    QVERIFY(saved.contains("\"1\" : { "));
    QVERIFY(saved.contains("\"name\" : [ \"Deep Chords\" ]"));
    QVERIFY(!saved.contains("\"name\" : [ \"Open Chords\" ]"));
    QVERIFY(!saved.contains("\"0\" : {"));
    QVERIFY(!saved.contains("\"-1\" : {"));

    // Cancel closes the dialog and saves nothing.
    QVERIFY(editor.click(mainWindow,
                         editor.frontPanelOrigin(mainWindow) + map.center(QStringLiteral("saveButton"))));
    QTRY_VERIFY(isShown(editor, dialog));
    QVERIFY(editor.type(QStringLiteral("Not Kept")));
    QVERIFY(editor.click(dialog, kCancelButton));
    QTRY_VERIFY(!isShown(editor, dialog));
    QCOMPARE(readFile(editor.presetFile()), saved);
    quit(editor, mainWindow);
}

QTEST_MAIN(TestDialogRoads)
#include "tst_dialogroads.moc"
