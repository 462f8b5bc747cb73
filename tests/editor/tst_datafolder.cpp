// The editor's data folder: seeded once from the samples, never overwriting the user's files, and refused
// with a message when it cannot be made; its lock, taken again when the folder went away and refused with
// the reason when the disk is full.
#include "datafolder.h"
#include "editorlock.h"
#include "smalldisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QFile::ReadOnly) ? file.readAll() : QByteArray();
}

bool write(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QFile::WriteOnly) && file.write(text) == text.size();
}

} // namespace

class TestDataFolder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void seedsAnEmptyFolderFromTheSamples();
    void keepsTheUsersFilesAndSeedsOnlyWhatIsMissing();
    void refusesAFolderThatCannotBeMade();
    void seedOnAFullDiskSaysWhichFileAndWhy();
    void samplesLieBesideTheProgram();
    void lockIsTakenAgainWhenTheFolderWasRemoved();
    void lockOfAFolderTakenByAnotherIsLeftToIt();
    void lockOnAFullDiskSaysWhy();

private:
    std::unique_ptr<QTemporaryDir> m_scratch;
    QString m_samples;
    QString m_folder;
};

void TestDataFolder::init()
{
    m_scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(m_scratch->isValid());
    m_samples = m_scratch->filePath(QStringLiteral("samples"));
    m_folder = m_scratch->filePath(QStringLiteral("data/tarsin-editor"));
    QVERIFY(QDir().mkpath(m_samples));
    QVERIFY(write(m_samples + QStringLiteral("/tarsin.json"), "sample presets"));
    QVERIFY(write(m_samples + QStringLiteral("/setlist.json"), "sample setlist"));
}

void TestDataFolder::seedsAnEmptyFolderFromTheSamples()
{
    QString message;
    QVERIFY(DataFolder::prepare(m_folder, m_samples, &message));
    QVERIFY(message.isEmpty());
    QCOMPARE(contents(m_folder + QStringLiteral("/presets/tarsin.json")), QByteArray("sample presets"));
    QCOMPARE(contents(m_folder + QStringLiteral("/presets/setlist.json")), QByteArray("sample setlist"));
    // Nothing but the two files is left behind.
    QCOMPARE(QDir(m_folder + QStringLiteral("/presets")).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestDataFolder::keepsTheUsersFilesAndSeedsOnlyWhatIsMissing()
{
    QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/presets")));
    QVERIFY(write(m_folder + QStringLiteral("/presets/tarsin.json"), "the user's presets"));
    QString message;
    QVERIFY(DataFolder::prepare(m_folder, m_samples, &message));
    QCOMPARE(contents(m_folder + QStringLiteral("/presets/tarsin.json")), QByteArray("the user's presets"));
    QCOMPARE(contents(m_folder + QStringLiteral("/presets/setlist.json")), QByteArray("sample setlist"));

    // A second start changes nothing.
    QVERIFY(write(m_folder + QStringLiteral("/presets/setlist.json"), "the user's setlist"));
    QVERIFY(DataFolder::prepare(m_folder, m_samples, &message));
    QCOMPARE(contents(m_folder + QStringLiteral("/presets/tarsin.json")), QByteArray("the user's presets"));
    QCOMPARE(contents(m_folder + QStringLiteral("/presets/setlist.json")), QByteArray("the user's setlist"));
}

void TestDataFolder::refusesAFolderThatCannotBeMade()
{
    // A file where the data folder's parent should be: no permission trick, so it holds for root too.
    const QString blocker = m_scratch->filePath(QStringLiteral("data"));
    QVERIFY(write(blocker, "not a folder"));
    QString message;
    QVERIFY(!DataFolder::prepare(m_folder, m_samples, &message));
    QVERIFY2(message.contains(QDir::toNativeSeparators(m_folder)), qPrintable(message));
    QCOMPARE(contents(blocker), QByteArray("not a folder"));
}

// The first start with little room left: the document does not fit, the setlist does. The folder is still
// the editor's to work in, and the user is told which file is missing and why; no part of it is left.
void TestDataFolder::seedOnAFullDiskSaysWhichFileAndWhy()
{
    SmallDisk disk;
    if (!disk.ok())
        QSKIP(qPrintable(disk.why()));
    QVERIFY(write(m_samples + QStringLiteral("/tarsin.json"), QByteArray(30 * 1024, ' ')));
    const QString folder = disk.path() + QStringLiteral("/tarsin-editor");
    const QString presets = folder + QStringLiteral("/presets");
    QVERIFY(disk.fill(12 * 1024));

    QString message;
    QString notSeeded;
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^could not copy the sample .*/tarsin\\.json to "
                                                           ".*/tarsin\\.json: the disk is full$")));
    QVERIFY2(DataFolder::prepare(folder, m_samples, &message, &notSeeded), qPrintable(message));
    QCOMPARE(notSeeded,
             QStringLiteral("The editor could not make %1/tarsin.json from its sample presets: the "
                            "disk is full.\n\nOnce the disk has room, start the editor again: it "
                            "makes the files that are missing.")
                 .arg(QDir::toNativeSeparators(presets)));
    QCOMPARE(QDir(presets).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("setlist.json")});
    QCOMPARE(contents(presets + QStringLiteral("/setlist.json")), QByteArray("sample setlist"));
}

void TestDataFolder::samplesLieBesideTheProgram()
{
    QCOMPARE(DataFolder::samplesFor(QStringLiteral("/opt/tarsin/bin")),
             QStringLiteral("/opt/tarsin/share/tarsin-editor/presets"));
}

// The process a lock file names, 0 for none.
static qint64 lockedBy(const QString& lockFile)
{
    return contents(lockFile).split('\n').value(0).toLongLong();
}

void TestDataFolder::lockIsTakenAgainWhenTheFolderWasRemoved()
{
    QVERIFY(QDir().mkpath(m_folder));
    EditorLock lock(m_folder);
    QString message;
    QVERIFY2(lock.acquire(&message), qPrintable(message));
    QString why;
    QVERIFY2(lock.keep(&why), qPrintable(why)); // its own: nothing to do

    QVERIFY(QDir(m_folder).removeRecursively());
    QVERIFY2(lock.keep(&why), qPrintable(why));
    QVERIFY(QFileInfo(m_folder + QStringLiteral("/presets")).isDir());
    QCOMPARE(lockedBy(lock.lockFile()), QCoreApplication::applicationPid());
    // Held again: another editor on the folder is refused, naming this one.
    EditorLock second(m_folder);
    QVERIFY(!second.acquire(&message));
    QVERIFY2(message.startsWith(QStringLiteral("The Tarsin editor is already running (process %1)")
                                    .arg(QCoreApplication::applicationPid())),
             qPrintable(message));
    // Nothing but the lock is left beside it.
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("tarsin-editor.lock")});
}

void TestDataFolder::lockOfAFolderTakenByAnotherIsLeftToIt()
{
    QVERIFY(QDir().mkpath(m_folder));
    auto moved = std::make_unique<EditorLock>(m_folder);
    QString message;
    QVERIFY2(moved->acquire(&message), qPrintable(message));
    QVERIFY(QDir().rename(m_folder, m_folder + QStringLiteral("-moved")));
    QVERIFY(QDir().mkpath(m_folder));
    EditorLock other(m_folder);
    QVERIFY2(other.acquire(&message), qPrintable(message));
    const QByteArray othersLock = contents(other.lockFile());

    QString why;
    QVERIFY(!moved->keep(&why));
    QVERIFY2(why.contains(QStringLiteral("process %1").arg(QCoreApplication::applicationPid())) &&
                 why.contains(QDir::toNativeSeparators(m_folder)),
             qPrintable(why));
    // Its end leaves the other's lock alone.
    moved.reset();
    QCOMPARE(contents(other.lockFile()), othersLock);
}

void TestDataFolder::lockOnAFullDiskSaysWhy()
{
    SmallDisk disk;
    if (!disk.ok())
        QSKIP(qPrintable(disk.why()));
    const QString folder = disk.path() + QStringLiteral("/tarsin-editor");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(disk.fill(0));
    EditorLock lock(folder);
    QString message;
    QVERIFY(!lock.acquire(&message));
    QVERIFY2(message.startsWith(QStringLiteral("The editor cannot lock its data folder %1: the disk is full.")
                                    .arg(QDir::toNativeSeparators(folder))),
             qPrintable(message));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

QTEST_MAIN(TestDataFolder)
#include "tst_datafolder.moc"
