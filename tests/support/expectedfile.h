#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QtTest>

// Output checked against a readable file in tests/data. On a difference the output is kept beside the
// test's build folder and the first lines of a unified diff are printed, so that a failure shows what moved.
// With TARSIN_WRITE_EXPECTED=1 in the environment the expected file is written from the output instead
// (for output that is meant to change; review the diff before committing it).
namespace ExpectedFile {

inline QString expectedPath(const QString& name)
{
    return QStringLiteral(TARSIN_SOURCE_DIR "/tests/data/") + name;
}

// Whether output equals the file tests/data/<name>; on a difference the diff goes to the test's log.
inline bool matches(const QString& name, const QByteArray& output)
{
    const QString path = expectedPath(name);
    if (qEnvironmentVariableIntValue("TARSIN_WRITE_EXPECTED") == 1) {
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        return out.open(QIODevice::WriteOnly) && out.write(output) == output.size();
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        qWarning("cannot read the expected file %s", qPrintable(path));
        return false;
    }
    if (in.readAll() == output)
        return true;
    const QString actualPath = QDir::current().absoluteFilePath(QStringLiteral("actual/") + name);
    QDir().mkpath(QFileInfo(actualPath).path());
    QFile actual(actualPath);
    if (actual.open(QIODevice::WriteOnly))
        actual.write(output);
    actual.close();
    QProcess diff;
    diff.start(QStringLiteral("diff"), {QStringLiteral("-u"), path, actualPath});
    diff.waitForFinished();
    const QList<QByteArray> lines = diff.readAllStandardOutput().split('\n');
    qWarning("%s differs from the expected output; the output is in %s", qPrintable(path),
             qPrintable(actualPath));
    for (int i = 0; i < lines.size() && i < 40; ++i)
        qWarning("%s", lines.at(i).constData());
    if (lines.size() > 40)
        qWarning("... %d more lines of diff", int(lines.size() - 40));
    return false;
}

} // namespace ExpectedFile
