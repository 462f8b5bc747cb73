// The editor's data folder: seeded once from the samples, never overwriting the user's files, and refused
// with a message when it cannot be made.
#include "datafolder.h"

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
    void samplesLieBesideTheProgram();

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

void TestDataFolder::samplesLieBesideTheProgram()
{
    QCOMPARE(DataFolder::samplesFor(QStringLiteral("/opt/tarsin/bin")),
             QStringLiteral("/opt/tarsin/share/tarsin-editor/presets"));
}

QTEST_MAIN(TestDataFolder)
#include "tst_datafolder.moc"
