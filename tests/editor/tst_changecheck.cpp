// The editor's memory of its files: what makes a file count as changed behind the editor, and that a write
// over a changed file goes ahead only when the question says so.
#include "changecheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestChangeCheck : public QObject
{
    Q_OBJECT

private slots:
    void changeIsTheBytes_data();
    void changeIsTheBytes();
    void writeOverFollowsTheAnswer_data();
    void writeOverFollowsTheAnswer();
    void changeWhileAskingIsAskedAbout_data();
    void changeWhileAskingIsAskedAbout();
};

namespace {

const QByteArray kText = R"({ "SetListRoot" : [ "1 Open Chords", "Off" ] })";

bool put(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

void TestChangeCheck::changeIsTheBytes_data()
{
    QTest::addColumn<QString>("remembered"); // "text", "no file", "nothing" (never told)
    QTest::addColumn<QString>("onDisk");     // "same", "touched", "same size", "other size", "gone", "folder"
    QTest::addColumn<bool>("changed");

    QTest::newRow("the same bytes") << "text"
                                    << "same" << false;
    QTest::newRow("the same bytes written again later") << "text"
                                                        << "touched" << false;
    QTest::newRow("other bytes of the same size") << "text"
                                                  << "same size" << true;
    QTest::newRow("other bytes") << "text"
                                 << "other size" << true;
    QTest::newRow("gone since") << "text"
                                << "gone" << false;
    QTest::newRow("a folder in its place") << "text"
                                           << "folder" << true;
    QTest::newRow("made where there was none") << "no file"
                                               << "same" << true;
    QTest::newRow("still none") << "no file"
                                << "gone" << false;
    QTest::newRow("never read nor written") << "nothing"
                                            << "same" << true;
}

// A file is what it was when its bytes are: neither a new time of change nor a file that is gone counts.
void TestChangeCheck::changeIsTheBytes()
{
    QFETCH(QString, remembered);
    QFETCH(QString, onDisk);
    QFETCH(bool, changed);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("setlist.json"));
    ChangeCheck check;
    if (remembered == QLatin1String("text")) {
        QVERIFY(put(path, kText));
        check.holds(path, &kText);
    } else if (remembered == QLatin1String("no file")) {
        check.holds(path, nullptr);
    }

    QFile::remove(path);
    if (onDisk == QLatin1String("same") || onDisk == QLatin1String("touched")) {
        QVERIFY(put(path, kText));
        if (onDisk == QLatin1String("touched")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(3600),
                                     QFileDevice::FileModificationTime));
        }
    } else if (onDisk == QLatin1String("same size")) {
        QByteArray other = kText;
        other.replace("Chords", "Chorus");
        QCOMPARE(other.size(), kText.size());
        QVERIFY(put(path, other));
    } else if (onDisk == QLatin1String("other size")) {
        QVERIFY(put(path, kText + " "));
    } else if (onDisk == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    }

    QCOMPARE(check.changedBehind(path), changed);
    // Nothing is asked where nothing changed, and without a way to ask a changed file is left.
    QCOMPARE(check.mayWriteOver(path), !changed);
}

void TestChangeCheck::writeOverFollowsTheAnswer_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("write over it") << true;
    QTest::newRow("leave the file") << false;
}

// The question names the file; after a write the new bytes are what the file is known by, after leaving
// the file the old ones stay, so the next write asks again.
void TestChangeCheck::writeOverFollowsTheAnswer()
{
    QFETCH(bool, answer);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("tarsin.json"));
    QVERIFY(put(path, kText));
    QStringList asked;
    ChangeCheck check([&](const QString& fileName, const QString&) {
        asked << fileName;
        return answer;
    });
    check.holds(path, &kText);
    QVERIFY(check.mayWriteOver(path));
    QVERIFY(asked.isEmpty());

    const QByteArray theirs = kText + "\n";
    QVERIFY(put(path, theirs));
    QCOMPARE(check.mayWriteOver(path), answer);
    QCOMPARE(asked, QStringList{path});
    if (answer) {
        check.holds(path, &kText); // what the editor then writes
        QVERIFY(put(path, kText));
    }
    QCOMPARE(check.mayWriteOver(path), answer);
    QCOMPARE(asked.size(), answer ? 1 : 2);
}

void TestChangeCheck::changeWhileAskingIsAskedAbout_data()
{
    QTest::addColumn<QString>("meanwhile"); // what another program does while the first question is open
    QTest::addColumn<int>("questions");     // asked in all, each answered "write over"
    QTest::newRow("nothing") << "nothing" << 1;
    QTest::newRow("a second change") << "change" << 2;
    QTest::newRow("put back as the editor knows it") << "put back" << 1;
    QTest::newRow("removed") << "remove" << 1;
    QTest::newRow("made unreadable") << "folder" << 2;
}

// The answer covers the file as the question showed it: a change made while it was open is asked about
// again, with why the file cannot be read where it cannot; a file that holds nothing to lose then is not.
void TestChangeCheck::changeWhileAskingIsAskedAbout()
{
    QFETCH(QString, meanwhile);
    QFETCH(int, questions);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("tarsin.json"));
    QVERIFY(put(path, kText + "\n"));
    QStringList reasons;
    ChangeCheck check([&](const QString&, const QString& unreadable) {
        reasons << unreadable;
        if (reasons.size() == 1) {
            if (meanwhile == QLatin1String("change"))
                put(path, kText + "\n\n");
            else if (meanwhile == QLatin1String("put back"))
                put(path, kText);
            else if (meanwhile != QLatin1String("nothing"))
                QFile::remove(path);
            if (meanwhile == QLatin1String("folder"))
                QDir().mkdir(path);
        }
        return true;
    });
    check.holds(path, &kText);
    QVERIFY(check.mayWriteOver(path));
    QCOMPARE(reasons.size(), questions);
    QCOMPARE(reasons.first(), QString());
    if (meanwhile == QLatin1String("folder"))
        QCOMPARE(reasons.last(), QStringLiteral("it is not a regular file"));
}

QTEST_MAIN(TestChangeCheck)
#include "tst_changecheck.moc"
