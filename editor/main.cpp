#include "datafolder.h"
#include "desktopidentity.h"
#include "mainwindow.h"
#include "pluginpath.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    DesktopIdentity::apply();
    addPluginFolderToLibraryPaths();

    // The presets live in the user's data folder, not wherever the editor happened to be started.
    QString problem;
    if (!DataFolder::enter(&problem)) {
        qCritical("%s", qPrintable(problem));
        QMessageBox::critical(nullptr, QString::fromLatin1(DesktopIdentity::kTitle), problem);
        return 1;
    }

    MainWindow window;
    QObject::connect(&app, SIGNAL(aboutToQuit()), &window, SLOT(slotAboutToQuit()));
    window.show();
    return app.exec();
}
