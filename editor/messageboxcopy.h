#pragma once

#include <QObject>

// Ctrl+C on any of the editor's message boxes puts the box's text on the clipboard, as message boxes do on
// other desktops: a user can paste a refused save's reason into a mail, and a test reads what the box says
// as the user reads it. Installed once on the application.
class MessageBoxCopy : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
