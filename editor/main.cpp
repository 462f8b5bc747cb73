#include "mainwindow.h"
#include "pluginpath.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    addPluginFolderToLibraryPaths();

    MainWindow window;
    QObject::connect(&app, SIGNAL(aboutToQuit()), &window, SLOT(slotAboutToQuit()));
    window.show();
    return app.exec();
}
