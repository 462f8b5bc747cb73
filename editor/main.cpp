#include "datafolder.h"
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
