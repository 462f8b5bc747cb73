/*
 * Helpers for the small dialogs: load a resource form into the dialog at a fixed size, make it an
 * application-modal dialog that never keeps the program running, and place it over the main
 * window.
 */
#include "dialogwindow.h"

#include "desktopidentity.h"
#include "formloader.h"
#include "panelfonts.h"
#include "panelpalette.h"

#include <QFile>
#include <QUiLoader>
#include <QWidget>
#include <QWindow>

namespace {

constexpr int kDialogWidth = 286;
constexpr int kDialogHeight = 145;
constexpr int kOffsetX = 180;
constexpr int kOffsetY = 230;

} // namespace

QWidget* loadDialogForm(QWidget* dialog, const char* formName)
{
    QWidget* form = nullptr;
    QFile file(QStringLiteral(":/resources/uiforms/%1.ui").arg(QLatin1String(formName)));
    // When the resource is missing or will not open, form stays null, but the dialog still gets
    // its palette and fixed size below.
    if (file.exists() && file.open(QFile::ReadOnly)) {
        form = makeFormLoader()->load(&file, dialog);
        file.close();
        PanelFonts::usePanelPixels(form);
    }
    if (!form)
        qCritical("unable to find %s", formName);
    PanelPalette::keep(dialog);
    dialog->resize(kDialogWidth, kDialogHeight);
    dialog->setMinimumSize(kDialogWidth, kDialogHeight);
    dialog->setMaximumSize(kDialogWidth, kDialogHeight);
    return form;
}

void makeDialogWindow(QWidget* dialog)
{
    // A dialog to the desktop: no minimise button of its own.
    dialog->setWindowFlags(Qt::Dialog);
    dialog->setWindowTitle(QString::fromLatin1(DesktopIdentity::kTitle));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setAttribute(Qt::WA_QuitOnClose, false);
}

// The offset counts from the main window's position as x() and y() report it, so moving the main
// window moves where the next dialog opens.
void placeDialog(QWidget* dialog, const QWidget* mainWindow)
{
    if (mainWindow)
        dialog->move(mainWindow->x() + kOffsetX, mainWindow->y() + kOffsetY);
}

void standOver(QWidget* dialog, const QWidget* mainWindow)
{
    QWindow* over = mainWindow ? mainWindow->windowHandle() : nullptr;
    if (!over)
        return;
    // The window system reads the transient parent when the dialog is mapped.
    dialog->winId();
    // The winId() call above gives the dialog its native window, without which windowHandle()
    // would be null here.
    dialog->windowHandle()->setTransientParent(over);
}
