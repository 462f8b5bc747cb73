/*
 * Binds a label and a menu, found by name under a root widget, to a menu table.
 */
#include "connectlabelmenu.h"

#include "editorlog.h"
#include "menu.h"
#include "uxlabel.h"
#include "uxmenu.h"

#include <QWidget>

void connectLabelMenu(QWidget* root, const char* labelName, const char* menuName, Menu* table)
{
    // A null root is reported as a missing label, so the menu is never looked up.
    QWidget* label = root ? root->findChild<QWidget*>(QLatin1String(labelName)) : nullptr;
    if (!label) {
        qCDebug(lcEditor, "connectLabelMenu: could not find label %s", labelName);
        return;
    }
    QWidget* menu = root->findChild<QWidget*>(QLatin1String(menuName));
    if (!menu) {
        qCDebug(lcEditor, "connectLabelMenu: could not find menu %s", menuName);
        return;
    }
    QObject::connect(menu, SIGNAL(menuSelected(QString)), label, SLOT(setText(QString)));

    // A widget the form loader built without the library (no plug-in) is no menu or label to call.
    if (auto* uxMenu = qobject_cast<UxMenu*>(menu))
        uxMenu->menuSetList(table->labels);
    auto* uxLabel = qobject_cast<UxLabel*>(label);
    if (uxLabel && !table->labels.isEmpty())
        uxLabel->setText(table->labels.first());
}

// A pair inside a nested form is found the same way, because findChild searches all descendants of
// root.
void connectLabelMenuInForm(QWidget* root, const char* labelName, const char* menuName, Menu* table)
{
    connectLabelMenu(root, labelName, menuName, table);
}
