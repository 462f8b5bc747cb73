/*
 * Gives the application its window title, desktop entry name and window icon, all set once.
 */
#include "desktopidentity.h"

#include <QApplication>
#include <QIcon>

void DesktopIdentity::apply()
{
    QGuiApplication::setApplicationDisplayName(QString::fromLatin1(kTitle));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/resources/icons/tarsin-editor.png")));
}
