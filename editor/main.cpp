#include "datafolder.h"
#include "desktopidentity.h"
#include "editorlock.h"
#include "editorstart.h"
#include "mainwindow.h"
#include "unixsignals.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv)
{
    EditorStart::beforeApplication();
    QApplication app(argc, argv);
    QString problem;
    QString notSeeded;
    if (!EditorStart::afterApplication(&problem, &notSeeded)) {
        qCritical("%s", qPrintable(problem));
        QMessageBox::critical(nullptr, QString::fromLatin1(DesktopIdentity::kTitle), problem);
        return 1;
    }
    // Made before the lock, so that it outlives it: a signal while the editor ends cannot leave the lock
    // behind. Until the window is there, a signal ends whatever box is open and is kept for the window.
    UnixSignals endSignals;
    int earlySignal = 0;
    auto early = QObject::connect(&endSignals, &UnixSignals::sigEnd, &app, [&earlySignal](int signalNumber) {
        earlySignal = signalNumber;
        QCoreApplication::exit(1);
    });
    EditorLock lock(DataFolder::userFolder());
    if (!lock.acquire(&problem)) {
        qCritical("%s", qPrintable(problem));
        QMessageBox::critical(nullptr, QString::fromLatin1(DesktopIdentity::kTitle), problem);
        return 1;
    }

    MainWindow window(notSeeded);
    // Every save makes sure first that the data folder is still there and still this editor's.
    window.presets().setWriteCheck([&lock](QString* why) { return lock.keep(why); });
    QObject::connect(&app, SIGNAL(aboutToQuit()), &window, SLOT(slotAboutToQuit()));
    QObject::disconnect(early);
    QObject::connect(&endSignals, SIGNAL(sigEnd(int)), &window, SLOT(slotEndBySignal(int)));
    // The session manager's request is valid only during the call.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, &MainWindow::slotCommitData,
                     Qt::DirectConnection);
    if (earlySignal)
        QMetaObject::invokeMethod(&window, "slotEndBySignal", Qt::QueuedConnection, Q_ARG(int, earlySignal));
    window.show();
    return app.exec();
}
