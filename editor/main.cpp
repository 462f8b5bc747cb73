#include "datafolder.h"
#include "editorlock.h"
#include "formresolution.h"
#include "mainwindow.h"
#include "pluginpath.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv)
{
    FormResolution::prepare();
    QApplication app(argc, argv);
    FormResolution::keepDesktopFontSize();
    addPluginFolderToLibraryPaths();

    // The presets live in the user's data folder, not wherever the editor happened to be started.
    QString problem;
    if (!DataFolder::enter(&problem)) {
        qCritical("%s", qPrintable(problem));
        QMessageBox::critical(nullptr, QObject::tr("Tarsin Editor"), problem);
        return 1;
    }
    EditorLock lock(DataFolder::userFolder());
    if (!lock.acquire(&problem)) {
        qCritical("%s", qPrintable(problem));
        QMessageBox::critical(nullptr, QObject::tr("Tarsin Editor"), problem);
        return 1;
    }

    MainWindow window;
    QObject::connect(&app, SIGNAL(aboutToQuit()), &window, SLOT(slotAboutToQuit()));
    window.show();
    return app.exec();
}
