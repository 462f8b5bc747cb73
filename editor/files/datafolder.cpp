#include "datafolder.h"

#include "datafile.h"
#include "editorlog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <unistd.h>

namespace {

const char* const kSampleFiles[] = {"tarsin.json", "setlist.json"};

// Copies a sample to target, which must not be there yet: complete or not at all, and never over a file
// that appeared meanwhile. False with the reason for the user.
bool copySample(const QString& source, const QString& target, QString* why)
{
    QByteArray text;
    if (!DataFile::read(source, text, *why))
        return false;
    // Written beside the target and then given its name, so that a disk that fills up leaves no part of it.
    QTemporaryFile part(target + QStringLiteral(".XXXXXX"));
    if (!part.open()) {
        *why = part.errorString();
        return false;
    }
    // A write may take only part of the text, the disk being full, and set no error for it: the rest is
    // offered again, and the call that takes nothing then says why.
    qint64 done = 0;
    while (done < text.size()) {
        const qint64 taken = part.write(text.constData() + done, text.size() - done);
        if (taken <= 0)
            break;
        done += taken;
    }
    // Installed samples are read-only; the user's copy is the user's to edit.
    if (done == text.size() && part.flush() && ::fsync(part.handle()) == 0 &&
        part.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)) {
        // A rename that never replaces: a file of that name that appeared meanwhile is the user's.
        if (part.rename(target)) {
            part.setAutoRemove(false); // it is the target now
            return true;
        }
        if (DataFile::present(target))
            return true;
        *why = part.errorString();
        return false;
    }
    const int error = errno;
    *why = part.error() == QFileDevice::ResourceError ? DataFile::reason(ENOSPC)
           : part.error() != QFileDevice::NoError     ? part.errorString()
                                                      : DataFile::reason(error);
    return false;
}

} // namespace

QString DataFolder::userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/tarsin-editor");
}

QString DataFolder::samplesFor(const QString& applicationDir)
{
    return QDir::cleanPath(applicationDir + QStringLiteral("/" TARSIN_SAMPLES_FROM_BIN));
}

bool DataFolder::prepare(const QString& folder, const QString& samples, QString* message, QString* notSeeded)
{
    const QString presets = folder + QStringLiteral("/presets");
    if (!QDir().mkpath(presets)) {
        *message = QObject::tr("The editor cannot create its data folder %1. Check that its parent folder "
                               "exists and may be written, then start the editor again.")
                       .arg(QDir::toNativeSeparators(presets));
        return false;
    }
    // A probe file tells whether the folder takes new files; the document and the setlist are saved
    // through temporary files beside them.
    QTemporaryFile probe(presets + QStringLiteral("/.write-check-XXXXXX"));
    if (!probe.open()) {
        *message = QObject::tr("The editor cannot write into its data folder %1 (%2). Make the folder "
                               "writable, then start the editor again.")
                       .arg(QDir::toNativeSeparators(presets), probe.errorString());
        return false;
    }
    probe.close();

    QStringList missing;
    for (const char* name : kSampleFiles) {
        const QString target = presets + QLatin1Char('/') + QLatin1String(name);
        // A link that leads to no file is the user's too: the editor reports it instead of reading it.
        if (DataFile::present(target))
            continue;
        const QString source = samples + QLatin1Char('/') + QLatin1String(name);
        if (!QFileInfo::exists(source)) {
            qWarning("no sample %s to seed the data folder with", qPrintable(source));
            continue;
        }
        QString why;
        if (!copySample(source, target, &why)) {
            qWarning("could not copy the sample %s to %s: %s", qPrintable(source), qPrintable(target),
                     qPrintable(why));
            missing << QObject::tr("The editor could not make %1 from its sample presets: %2.")
                           .arg(QDir::toNativeSeparators(target), why);
            continue;
        }
        qCDebug(lcEditor, "seeded %s", qPrintable(target));
    }
    if (notSeeded && !missing.isEmpty())
        *notSeeded = missing.join(QLatin1Char('\n')) +
                     QObject::tr("\n\nOnce the disk has room, start the editor again: it makes the files "
                                 "that are missing.");
    return true;
}

bool DataFolder::enter(QString* message, QString* notSeeded)
{
    const QString folder = userFolder();
    if (!prepare(folder, samplesFor(QCoreApplication::applicationDirPath()), message, notSeeded))
        return false;
    return QDir::setCurrent(folder);
}
