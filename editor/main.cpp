#include "datafolder.h"
#include "desktopidentity.h"
#include "editorlock.h"
#include "editorstart.h"
#include "mainwindow.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv)
{
    EditorStart::beforeApplication();
    QApplication app(argc, argv);
    QString problem;
    if (!EditorStart::afterApplication(&problem)) {
        qCritical("%s", qPrintable(problem));
        QMessageBox::critical(nullptr, QString::fromLatin1(DesktopIdentity::kTitle), problem);
        return 1;
    }
    EditorLock lock(DataFolder::userFolder());
    if (!lock.acquire(&problem)) {
        qCritical("%s", qPrintable(problem));
        QMessageBox::critical(nullptr, QString::fromLatin1(DesktopIdentity::kTitle), problem);
        return 1;
    }

    MainWindow window;
    // Every save makes sure first that the data folder is still there and still this editor's.
    window.presets().setWriteCheck([&lock](QString* why) { return lock.keep(why); });
    QObject::connect(&app, SIGNAL(aboutToQuit()), &window, SLOT(slotAboutToQuit()));
    window.show();
    return app.exec();
}
