#pragma once

#include "mainwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

// The whole editor in the test process, on the sample preset document and setlist, in a data folder of
// its own, with the designer plug-in of the build tree, so that its front panel is the real one.
class SampleEditor
{
public:
    SampleEditor()
    {
        QCoreApplication::addLibraryPath(QDir::cleanPath(QStringLiteral(TARSIN_BIN_DIR "/../Plugins")));
        previousDir = QDir::currentPath();
    }
    ~SampleEditor()
    {
        window.reset();
        QDir::setCurrent(previousDir);
    }
    SampleEditor(const SampleEditor&) = delete;
    SampleEditor& operator=(const SampleEditor&) = delete;

    // A fresh copy of the sample files and a new main window on them; false when the panel is missing.
    bool start()
    {
        window.reset();
        if (!dataDir.isValid())
            return false;
        QDir presets(dataDir.filePath(QStringLiteral("presets")));
        presets.removeRecursively();
        presets.mkpath(QStringLiteral("."));
        for (const char* name : {"tarsin.json", "setlist.json"}) {
            if (!QFile::copy(QStringLiteral(TARSIN_SOURCE_DIR "/presets/") + QLatin1String(name),
                             presets.filePath(QLatin1String(name))))
                return false;
        }
        QDir::setCurrent(dataDir.path());
        window = std::make_unique<MainWindow>();
        return window->frontPanelWidget() != nullptr;
    }

    std::unique_ptr<MainWindow> window;

private:
    QTemporaryDir dataDir;
    QString previousDir;
};
