#include "savedialog.h"

#include "dialogwindow.h"
#include "formlookup.h"
#include "presetmanager.h"
#include "slotkey.h"
#include "uxbutton.h"
#include "uxmenu.h"
#include "uxnumedit.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QShortcut>

namespace {

// Stands for a slot box whose text is no slot number.
constexpr int kNoSlot = -1;

} // namespace

SaveDialog::SaveDialog(QWidget* parent) : QWidget(parent) {}

void SaveDialog::setupWindowForm()
{
    form = loadDialogForm(this, "saveDialog");
    // The form gives the name field no font, so it would take the desktop's, whose size the field's box
    // was not drawn for: it takes the dialog's own, that of the title beside it, in the panel's pixels.
    if (form) {
        auto* field = form->findChild<QLineEdit*>(QStringLiteral("sceneNameLineEdit"));
        const auto* title = form->findChild<QLabel*>(QStringLiteral("sceneNameLabel"));
        if (field && title)
            field->setFont(title->font());
    }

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
    if (slotBox) {
        connect(slotBox, SIGNAL(sigInt(int)), this, SLOT(slotSetSlotNum(int)));
        // The box reports a typed number only at Return or when it loses the focus, but the save takes the
        // text it shows: the label follows each character.
        connect(slotBox->lineEditObj(), &QLineEdit::textChanged, this, &SaveDialog::slotSlotTextChanged);
    }
    if (saveButton)
        connect(saveButton, SIGNAL(sigReleased(int)), this, SLOT(slotSaveSlot()));
    if (presetManager) {
        connect(presetManager, SIGNAL(sigSceneList(QList<QString>)), this,
                SLOT(slotSetSceneList(QList<QString>)));
        connect(this, SIGNAL(sigSaveSlot(int, QString)), presetManager,
                SLOT(slotSaveCurrentScene(int, QString)));
        connect(presetManager, &PresetManager::sigSceneNotStored, this, &SaveDialog::slotSceneNotStored);
    }
    if (sceneMenu)
        connect(sceneMenu, SIGNAL(menuSelected(QString)), this, SLOT(slotSelectedScene(QString)));
    if (presetManager)
        connect(presetManager, SIGNAL(sigSceneSelected(QString)), this, SLOT(slotSelectedScene(QString)));

    // Return saves and Escape cancels, from whichever field has the focus. As shortcuts they come before
    // the fields' own keys: the slot box would otherwise take Return as the end of its typing (limiting
    // the number to its range) and swallow Escape.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter})
        connect(new QShortcut(QKeySequence(key), this), SIGNAL(activated()), this, SLOT(slotSaveSlot()));
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), SIGNAL(activated()), this,
            SLOT(closeWindow()));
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
    return SlotKey::number(entry, &slot) ? slot : -1;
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
    standOver(this, mainWindow);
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
    // The box emits the number before it shows it, as this text.
    showReplaced(QString::number(slotNum));
}

void SaveDialog::slotSlotTextChanged(const QString& text)
{
    showProblem(QString());
    showReplaced(text);
}

bool SaveDialog::slotOfText(const QString& text, int* slotNum)
{
    int slot = kNoSlot;
    if (!SlotKey::number(text, &slot) || slot < kLowestSlot || slot > kHighestSlot)
        return false;
    *slotNum = slot;
    return true;
}

void SaveDialog::showReplaced(const QString& slotText)
{
    if (!replacesLabel || sceneList.isEmpty())
        return;
    int slot = kNoSlot;
    if (!slotOfText(slotText, &slot)) {
        replacesLabel->clear();
        return;
    }
    const QString entry = entryOfSlot(slot);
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

bool SaveDialog::takeTypedSlot()
{
    if (!slotBox)
        return true;
    // The box counts typed digits only at Return or when it loses the focus; the save goes by what it
    // shows. A text that is no slot number is refused rather than limited to the range, which would save
    // into a slot the user never typed.
    int typed = kNoSlot;
    if (!slotOfText(slotBox->lineEditObj()->text(), &typed))
        return false;
    slotBox->slotSetInt(typed);
    slotSetSlotNum(typed); // also when the box held the number already and so emitted nothing
    return true;
}

void SaveDialog::slotSaveSlot()
{
    const QString name = nameField ? nameField->text() : typedName;
    const QString problem = refusal(takeTypedSlot() ? slotNumber : kNoSlot, name);
    if (!problem.isEmpty()) {
        showProblem(problem);
        return;
    }
    // The store runs within the emission, its refusal's box included.
    storeRefused = false;
    emit sigSaveSlot(slotNumber, name);
    if (!storeRefused) {
        closeWindow();
        return;
    }
    // The box over the main window said why; the dialog keeps what was typed for the next try and takes
    // the keyboard back from the box, so that Return tries again.
    showProblem(tr("Not saved. Save tries again."));
    raise();
    activateWindow();
    if (nameField)
        nameField->setFocus(Qt::OtherFocusReason);
}

void SaveDialog::slotSceneNotStored()
{
    storeRefused = true;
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
