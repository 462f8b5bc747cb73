#include "uxmenu.h"

#include <QAction>
#include <QMenu>

UxMenu::UxMenu(QWidget* parent) : UxButton(parent)
{
    popupFont.setFamily("verdana");
    createDefaultMenu();
}

UxMenu::~UxMenu()
{
    toolButton.setMenu(nullptr);
    delete popupMenu;
}

void UxMenu::createDefaultMenu()
{
    popupMenu = new QMenu;
    popupMenu->addAction("Choice 1");
    popupMenu->addAction("Choice 2");
    connect(popupMenu, SIGNAL(triggered(QAction*)), this, SLOT(menuTriggered(QAction*)));
    connect(popupMenu, &QMenu::aboutToShow, this, &UxMenu::passColoursToPopup);
}

void UxMenu::menuWrite(bool flag)
{
    enable = flag;
    setOurMenu();
}

void UxMenu::setMenuFont(const QFont& value)
{
    popupFont = value;
    setOurMenu();
}

void UxMenu::menuColorWrite(const QColor& value)
{
    menuColor = value;
    setOurMenu();
}

void UxMenu::setSelectColor(const QColor& value)
{
    selectionColor = value;
    setOurMenu();
}

void UxMenu::setOurMenu()
{
    if (!enable) {
        toolButton.setMenu(nullptr);
        delete popupMenu;
        popupMenu = nullptr;
        return;
    }
    if (!popupMenu)
        createDefaultMenu();
    const QString style =
        QString::asprintf("         QMenu {             background-color: #%06x;         }"
                          "         QMenu::item:selected {          background-color: #%06x;"
                          "         }         ",
                          menuColor.rgb() & 0xFFFFFFu, selectionColor.rgb() & 0xFFFFFFu);
    popupMenu->setFont(popupFont);
    popupMenu->setStyleSheet(style);
    toolButton.setMenu(popupMenu);
    toolButton.setPopupMode(QToolButton::InstantPopup);
}

void UxMenu::menuSetList(QList<QString> list)
{
    if (!enable || !popupMenu)
        return;
    popupMenu->clear();
    for (const QString& entry : list) {
        if (entry.startsWith(QLatin1String("---")))
            popupMenu->addSeparator();
        else
            popupMenu->addAction(entry);
    }
}

void UxMenu::menuSetSelection(QString selection)
{
    emit menuSelected(selection);
}

void UxMenu::menuTriggered(QAction* action)
{
    if (action)
        emit menuSelected(action->text());
}

// The pop-up is a window of its own and would take the desktop's colours. Where the menu lies in a window
// that was given colours of its own (the editor's panel), the pop-up shows those, every role of them, so that
// its entries stay legible on the menu colour with any desktop theme; elsewhere it follows the desktop.
void UxMenu::passColoursToPopup()
{
    if (!popupMenu)
        return;
    for (const QWidget* w = this; w; w = w->parentWidget()) {
        if (w->testAttribute(Qt::WA_SetPalette)) {
            QPalette colours = palette();
            colours.setResolveMask(~QPalette::ResolveMask(0));
            // The style sheet keeps the colours the pop-up had when it was applied: off, and on again over
            // these.
            const QString sheet = popupMenu->styleSheet();
            popupMenu->setStyleSheet(QString());
            popupMenu->setPalette(colours);
            popupMenu->setStyleSheet(sheet);
            return;
        }
    }
    popupMenu->setPalette(QPalette());
}
