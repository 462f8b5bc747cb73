#include "datafolder.h"

#include "datafile.h"
#include "editorlog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

const char* const kSampleFiles[] = {"tarsin.json", "setlist.json"};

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

bool DataFolder::prepare(const QString& folder, const QString& samples, QString* message)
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
        // QFile::copy never replaces an existing file, so a file that appeared meanwhile survives too.
        if (!QFile::copy(source, target)) {
            qWarning("could not copy the sample %s to %s", qPrintable(source), qPrintable(target));
            continue;
        }
        // Installed samples are read-only; the user's copy is the user's to edit.
        QFile::setPermissions(target,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        qCDebug(lcEditor, "seeded %s", qPrintable(target));
    }
    return true;
}

bool DataFolder::enter(QString* message)
{
    const QString folder = userFolder();
    if (!prepare(folder, samplesFor(QCoreApplication::applicationDirPath()), message))
        return false;
    return QDir::setCurrent(folder);
}
