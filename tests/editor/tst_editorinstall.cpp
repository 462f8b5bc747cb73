// The editor as a desktop program: started from any folder it works in the user's data folder, seeded once
// from its samples; an unusable data folder is reported; an installed editor runs from its prefix alone.
#include "editorprocess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QFile::ReadOnly) ? file.readAll() : QByteArray();
}

// The scene list of the sample presets, logged as it is published.
const QRegularExpression kPresetsLoaded(QStringLiteral("^1: 1 "));
// An upper bound, not a wait: under the sanitizers on a busy machine an editor has needed more than 30 s to
// load its presets.
constexpr int kStartMs = 120000;

} // namespace

class TestEditorInstall : public QObject
{
    Q_OBJECT

private slots:
    void seedsItsDataFolderFromAnywhereAndKeepsTheUsersEdits();
    void startsQuietlyWithOnlyItsOwnPlugin();
    void reportsADataFolderItCannotMake();
    void runsInstalledFromItsPrefix();

private:
    void quit(EditorProcess& editor);
};

void TestEditorInstall::quit(EditorProcess& editor)
{
    const WId window = editor.mainWindow();
    QVERIFY(window);
    QVERIFY(editor.close(window));
    QVERIFY2(editor.waitForExit(), qPrintable(editor.error()));
}

void TestEditorInstall::seedsItsDataFolderFromAnywhereAndKeepsTheUsersEdits()
{
    EditorProcess editor;
    editor.setSeeding(false);
    QVERIFY2(editor.start({QStringLiteral("TARSIN_MIDI=none")}), qPrintable(editor.error()));
    QVERIFY2(editor.waitForLine(kPresetsLoaded, kStartMs) >= 0,
             qPrintable(editor.lines().join(QLatin1Char('\n'))));
    QCOMPARE(contents(editor.setlistFile()),
             contents(QStringLiteral(TARSIN_SOURCE_DIR "/presets/setlist.json")));
    QVERIFY(contents(editor.presetFile()).contains("\"pattrstorage\""));
    quit(editor);

    // The user renames a scene by hand; the next start keeps it.
    QByteArray document = contents(editor.presetFile());
    const int name = document.indexOf("\"name\"");
    QVERIFY(name > 0);
    document.insert(document.indexOf('"', name + 7) + 1, "Edited ");
    QFile file(editor.presetFile());
    QVERIFY(file.open(QFile::WriteOnly));
    file.write(document);
    file.close();

    EditorProcess again;
    again.setSeeding(false);
    QVERIFY(again.start({QStringLiteral("TARSIN_MIDI=none"),
                         QStringLiteral("XDG_DATA_HOME=") + QFileInfo(editor.dataFolder()).path()}));
    QVERIFY(again.waitForLine(kPresetsLoaded, kStartMs) >= 0);
    QVERIFY(contents(editor.presetFile()).contains("\"Edited "));
    quit(again);
    QVERIFY(contents(editor.presetFile()).contains("\"Edited "));
}

// Without logging rules the editor says nothing at a plain start, and its form loaders load our plug-in
// alone: none of the system's designer plug-ins, which would bring QtQuick and Qml along.
void TestEditorInstall::startsQuietlyWithOnlyItsOwnPlugin()
{
    EditorProcess editor;
    QVERIFY2(editor.start({QStringLiteral("TARSIN_MIDI=none"), QStringLiteral("QT_LOGGING_RULES=")}),
             qPrintable(editor.error()));
    const WId window = editor.mainWindow();
    QVERIFY2(window, qPrintable(editor.lines().join(QLatin1Char('\n'))));
    QFile maps(QStringLiteral("/proc/%1/maps").arg(editor.processId()));
    QVERIFY(maps.open(QFile::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(mapped.contains("/libuxtoolsplugin.so"));
    QVERIFY2(!mapped.contains("/libQt6Qml"), "the editor loaded Qml");
    QVERIFY2(!mapped.contains("/libQt6Quick"), "the editor loaded QtQuick");
    quit(editor);
    QCOMPARE(editor.lines(), QStringList());
}

void TestEditorInstall::reportsADataFolderItCannotMake()
{
    QTemporaryDir scratch;
    const QString blocker = scratch.filePath(QStringLiteral("not-a-folder"));
    QFile file(blocker);
    QVERIFY(file.open(QFile::WriteOnly));
    file.close();

    EditorProcess editor;
    editor.setSeeding(false);
    QVERIFY(editor.start({QStringLiteral("TARSIN_MIDI=none"), QStringLiteral("XDG_DATA_HOME=") + blocker}));
    QVERIFY(editor.waitForLine(QRegularExpression(QStringLiteral("cannot create its data folder")),
                               kStartMs) >= 0);
    const WId box = editor.waitForWindow(QStringLiteral("Tarsin Editor"));
    QVERIFY2(box, "no message box");
    QVERIFY(!editor.screenshot(box, QStringLiteral("data-folder-refused")).isEmpty());
    QVERIFY2(editor.waitForFocus(box), qPrintable(editor.error()));
    QVERIFY(editor.key({QStringLiteral("Return")}));
    QVERIFY2(editor.waitForExit(1), qPrintable(editor.error()));
    QCOMPARE(QFileInfo(blocker).isFile(), true);
    QCOMPARE(contents(blocker), QByteArray());
}

void TestEditorInstall::runsInstalledFromItsPrefix()
{
    QTemporaryDir scratch;
    const QString prefix = scratch.filePath(QStringLiteral("prefix"));
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral("cmake"), {QStringLiteral("--install"), QStringLiteral(TARSIN_BUILD_DIR),
                                            QStringLiteral("--prefix"), prefix});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());

    const QString entry = prefix + QStringLiteral("/share/applications/tarsin-editor.desktop");
    QVERIFY(contents(entry).contains("Exec=" + prefix.toUtf8() + "/bin/tarsin-editor"));
    QVERIFY(
        QFileInfo::exists(prefix + QStringLiteral("/share/icons/hicolor/256x256/apps/tarsin-editor.png")));
    if (!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(QStringLiteral("desktop-file-validate"), {entry});
        QVERIFY(validate.waitForFinished(30000));
        const QByteArray said = validate.readAll();
        QVERIFY2(validate.exitCode() == 0 && said.trimmed().isEmpty(), said.constData());
    }

    // Started from an unrelated folder, with nothing of the build tree on its paths.
    EditorProcess editor(prefix + QStringLiteral("/bin/tarsin-editor"));
    editor.setSeeding(false);
    QVERIFY(editor.start({QStringLiteral("TARSIN_MIDI=none"), QStringLiteral("LD_LIBRARY_PATH="),
                          QStringLiteral("QT_PLUGIN_PATH=")}));
    QVERIFY2(editor.waitForLine(kPresetsLoaded, kStartMs) >= 0,
             qPrintable(editor.lines().join(QLatin1Char('\n'))));
    QVERIFY(editor.waitForLine(QRegularExpression(QStringLiteral("^seeded .*/presets/tarsin.json$"))) >= 0);
    const WId window = editor.mainWindow();
    QVERIFY(window);
    QVERIFY(!editor.screenshot(window, QStringLiteral("installed-editor")).isEmpty());
    quit(editor);
}

QTEST_MAIN(TestEditorInstall)
#include "tst_editorinstall.moc"
