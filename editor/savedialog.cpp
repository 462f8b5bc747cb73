#include "savedialog.h"

#include "dialogwindow.h"
#include "formlookup.h"
#include "presetmanager.h"
#include "sceneentry.h"
#include "uxbutton.h"
#include "uxmenu.h"
#include "uxnumedit.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>

SaveDialog::SaveDialog(QWidget* parent) : QWidget(parent) {}

void SaveDialog::setupWindowForm()
{
    form = loadDialogForm(this, "saveDialog");

    // Below the buttons, over the form's background.
    problemLabel = new QLabel(this);
    problemLabel->setObjectName(QStringLiteral("saveProblemLabel"));
    problemLabel->setGeometry(8, 123, 270, 18);
    problemLabel->setAlignment(Qt::AlignCenter);
    problemLabel->setFont(QFont(QStringLiteral("Verdana"), 9));
    problemLabel->setStyleSheet(QStringLiteral("QLabel { color: rgb(255, 27, 0); }"));
    problemLabel->hide();
}

void SaveDialog::setupWindowConnections(QWidget* panel, PresetManager* presets, QMainWindow* window)
{
    frontPanel = panel;
    presetManager = presets;
    mainWindow = window;
    makeDialogWindow(this);

    openingButton = findFormWidget<UxButton>(frontPanel, "saveButton");
    sceneMenu = findFormWidget<UxMenu>(frontPanel, "fpSceneMenu");
    saveButton = findFormWidget<UxButton>(this, "saveButtonButton");
    cancelButton = findFormWidget<UxButton>(this, "cancelButtonButton");
    nameField = findFormWidget<QLineEdit>(this, "sceneNameLineEdit");
    slotBox = findFormWidget<UxNumEdit>(this, "sceneLocationNumEdit");
    replacesLabel = findFormWidget<QLabel>(this, "replacesLabelText");

    if (cancelButton)
        connect(cancelButton, SIGNAL(sigReleased(int)), this, SLOT(closeWindow()));
    if (openingButton)
        connect(openingButton, SIGNAL(sigReleased(int)), this, SLOT(openWindow()));
    if (nameField)
        connect(nameField, SIGNAL(textEdited(QString)), this, SLOT(slotSetSlotName(QString)));
    if (slotBox)
        connect(slotBox, SIGNAL(sigInt(int)), this, SLOT(slotSetSlotNum(int)));
    if (saveButton)
        connect(saveButton, SIGNAL(sigReleased(int)), this, SLOT(slotSaveSlot()));
    if (presetManager) {
        connect(presetManager, SIGNAL(sigSceneList(QList<QString>)), this,
                SLOT(slotSetSceneList(QList<QString>)));
        connect(this, SIGNAL(sigSaveSlot(int, QString)), presetManager,
                SLOT(slotSaveCurrentScene(int, QString)));
    }
    if (sceneMenu)
        connect(sceneMenu, SIGNAL(menuSelected(QString)), this, SLOT(slotSelectedScene(QString)));
    if (presetManager)
        connect(presetManager, SIGNAL(sigSceneSelected(QString)), this, SLOT(slotSelectedScene(QString)));
}

QString SaveDialog::sceneName(const QString& entry) const
{
    QStringList parts = entry.split(QLatin1Char(' '));
    parts.removeFirst();
    return parts.join(QLatin1Char(' '));
}

int SaveDialog::slotOf(const QString& entry)
{
    int slot = -1;
    return SceneEntry::slotNumber(entry, &slot) ? slot : -1;
}

QString SaveDialog::entryOfSlot(int slotNum) const
{
    for (const QString& entry : sceneList) {
        if (slotNum >= 0 && slotOf(entry) == slotNum)
            return entry;
    }
    return QString();
}

void SaveDialog::openWindow()
{
    showProblem(QString());

    // The selected scene's own slot, and its name as the current scene list has it (a save may have
    // renamed it since it was selected).
    const QString current = entryOfSlot(selectedSlot);
    const QString entry = current.isEmpty() ? selectedScene : current;
    if (slotBox) {
        slotBox->slotSetInt(-1); // so that the proposal always counts as a change and reaches slotSetSlotNum
        slotBox->slotSetInt(selectedSlot);
    } else {
        slotSetSlotNum(selectedSlot);
    }
    if (nameField) {
        nameField->setText(sceneName(entry));
        nameField->selectAll();
    }
    placeDialog(this, mainWindow);
    show();
    raise();
    activateWindow();
    if (nameField)
        nameField->setFocus(Qt::OtherFocusReason);
}

void SaveDialog::closeWindow()
{
    hide();
}

void SaveDialog::slotSetSlotName(QString name)
{
    typedName = name;
    showProblem(QString());
}

void SaveDialog::slotSetSlotNum(int slotNum)
{
    slotNumber = slotNum;
    showProblem(QString());
    if (sceneList.isEmpty())
        return;
    const QString entry = entryOfSlot(slotNum);
    if (replacesLabel)
        replacesLabel->setText(entry.isEmpty() ? QStringLiteral("<unnamed>") : entry);
}

void SaveDialog::slotSetSceneList(QList<QString> list)
{
    sceneList = list;
}

QString SaveDialog::refusal(int slotNum, const QString& name)
{
    if (slotNum < kLowestSlot || slotNum > kHighestSlot)
        return QStringLiteral("Choose a location from %1 to %2.").arg(kLowestSlot).arg(kHighestSlot);
    if (name.trimmed().isEmpty())
        return QStringLiteral("Type a name for the preset.");
    return QString();
}

void SaveDialog::slotSaveSlot()
{
    const QString name = nameField ? nameField->text() : typedName;
    const QString problem = refusal(slotNumber, name);
    if (!problem.isEmpty()) {
        showProblem(problem);
        return;
    }
    emit sigSaveSlot(slotNumber, name);
    closeWindow();
}

void SaveDialog::slotSelectedScene(QString entry)
{
    selectedScene = entry;
    selectedSlot = slotOf(entry);
}

void SaveDialog::showProblem(const QString& text)
{
    if (!problemLabel)
        return;
    problemLabel->setText(text);
    problemLabel->setVisible(!text.isEmpty());
}
