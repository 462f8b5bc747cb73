#include "presetmanager.h"

#include "datafile.h"
#include "fileguard.h"
#include "jsonreader.h"
#include "jsonwriter.h"
#include "modellog.h"
#include "slotkey.h"
#include "treeitem.h"
#include "treemodel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include <memory>

namespace {

const char* const kSigPadName[] = {"2sigPadName1(QString)", "2sigPadName2(QString)", "2sigPadName3(QString)",
                                   "2sigPadName4(QString)", "2sigPadName5(QString)", "2sigPadName6(QString)",
                                   "2sigPadName7(QString)", "2sigPadName8(QString)", "2sigPadName9(QString)",
                                   "2sigPadName10(QString)"};
const char* const kSlotPadName[] = {
    "1slotPadName1(QString)", "1slotPadName2(QString)", "1slotPadName3(QString)", "1slotPadName4(QString)",
    "1slotPadName5(QString)", "1slotPadName6(QString)", "1slotPadName7(QString)", "1slotPadName8(QString)",
    "1slotPadName9(QString)", "1slotPadName10(QString)"};
const char* const kSigPadDirty[] = {"2sigPadDirty1(int)", "2sigPadDirty2(int)", "2sigPadDirty3(int)",
                                    "2sigPadDirty4(int)", "2sigPadDirty5(int)", "2sigPadDirty6(int)",
                                    "2sigPadDirty7(int)", "2sigPadDirty8(int)", "2sigPadDirty9(int)",
                                    "2sigPadDirty10(int)"};

const char* padEntry(const char* const* table, int n)
{
    return n >= 1 && n <= 10 ? table[n - 1] : nullptr;
}

const QString kMainPad = QStringLiteral("Main_Pad_");
const QString kIndent = QStringLiteral("      ");

QByteArray digestOf(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256);
}

// Whether a refused write left contents to keep: a regular file, or a link to one. A folder, a link to no
// file or nothing at all holds no earlier contents.
bool holdsContents(const QString& fileName)
{
    return QFileInfo(fileName).isFile();
}

// A text that cannot be made is said as a write that failed; the file stays as it was. Returns whether
// there is a file whose contents are kept.
bool unwritable(const QString& fileName, const QString& why)
{
    const bool present = holdsContents(fileName);
    qWarning("%s: not saved%s: %s", qPrintable(fileName), present ? ", the old file is kept" : "",
             qPrintable(why));
    return present;
}

} // namespace

PresetManager::PresetManager(QObject* parent)
    : QObject(parent), presetFile(QStringLiteral("presets/tarsin.json")),
      saveFile(QStringLiteral("presets/tarsin.json")), setlistFile(QStringLiteral("presets/setlist.json"))
{}

void PresetManager::setWriteCheck(WriteCheck check)
{
    writeCheck = std::move(check);
}

void PresetManager::setFileGuard(FileGuard* guard)
{
    fileGuard = guard;
}

PresetManager::~PresetManager()
{
    delete sceneCopy;
}

void PresetManager::setSeedingProblem(const QString& message)
{
    seedingProblem = message;
}

void PresetManager::setFrontPanel(QWidget* panel)
{
    frontPanel = panel;
}

TreeItem* PresetManager::presetRoot()
{
    return model ? model->root() : nullptr;
}

TreeItem* PresetManager::scene()
{
    return sceneCopy;
}

void PresetManager::start(QWidget*)
{
    // From here on the files are named by absolute path in the folder the editor works in now.
    const QDir folder = QDir::current();
    presetFile = folder.absoluteFilePath(presetFile);
    saveFile = folder.absoluteFilePath(saveFile);
    setlistFile = folder.absoluteFilePath(setlistFile);
    emit sigSceneSelected(QStringLiteral("None"));
    if (!seedingProblem.isEmpty())
        emit sigFileProblem(seedingProblem);

    if (DataFile::present(presetFile)) {
        JsonReader::Result error;
        // Read once: the text the tree is made of is the text the guard remembers.
        QByteArray text;
        if (DataFile::read(presetFile, text, error.errorText)) {
            model = loadTree(text, error, this);
            if (fileGuard)
                fileGuard->holds(presetFile, &text);
        }
        if (!model) {
            qCritical("%s:%i - Error: %s", qPrintable(presetFile), error.errorLine,
                      qPrintable(error.errorText));
            if (DataFile::present(setlistFile))
                keepSetlist();
            reportUnreadable(presetFile, error.errorLine, error.errorText,
                             tr("The editor shows no scenes and will not write over the file. Repair or "
                                "remove it, then start the editor again."));
            return;
        }
        tagAndBackup(model->root());
        TreeItem* slotsNode = model->treeItemByType(TreeItem::TagSlots);
        if (slotsNode) {
            connect(slotsNode, SIGNAL(sigStringList(QList<QString>)), this,
                    SLOT(slotSceneList(QList<QString>)));
            connect(slotsNode, SIGNAL(sigSceneListMap(QMap<int, QString>)), this,
                    SLOT(slotSceneListMap(QMap<int, QString>)));
        }
        connectGlobals();
        if (slotsNode)
            connect(slotsNode, SIGNAL(sigPadDirty(int, int)), this, SLOT(slotPadDirty(int, int)));
        // The state that the quit compares with, made into text only when the quit needs it.
        lastText = text;
        model->ssEmitValues();
    } else if (fileGuard) {
        fileGuard->holds(presetFile, nullptr);
    }

    // A document that the data folder could not make is said once, with the reason the user can act on.
    if (!model && seedingProblem.isEmpty()) {
        QMessageBox box;
        box.setText(QStringLiteral("No Presets found."));
        box.exec();
    }

    demoSetlistLoad();
}

TreeModel* PresetManager::loadTree(const QByteArray& text, JsonReader::Result& error, QObject* parent)
{
    TreeModel* tree = TreeModel::fromText(text, error, parent);
    if (!tree)
        return nullptr;
    // A document in the nested form throughout, as the editor writes it, has nothing to split.
    if (!tree->readNested())
        tree->splitSharedPrefixChildren();
    setDefaults(tree->root());
    return tree;
}

QByteArray PresetManager::unchangedDigest()
{
    if (documentDigest.isEmpty() && !lastText.isEmpty()) {
        JsonReader::Result error;
        const std::unique_ptr<TreeModel> loaded(loadTree(lastText, error, nullptr));
        QByteArray text;
        if (loaded && JsonWriter::write(*loaded->root(), kIndent, text))
            documentDigest = digestOf(text);
    }
    return documentDigest;
}

void PresetManager::documentIs(const QByteArray& text)
{
    lastText = text;
    documentDigest = digestOf(text);
}

void PresetManager::setDefaults(TreeItem* root)
{
    TreeItem* pattr = root->child(QStringLiteral("pattrstorage"));
    if (!pattr)
        return;
    defaultCheck(pattr, QStringLiteral("Input_Settings,Global_Sensitivity"), QVariant(50));
    defaultCheck(pattr, QStringLiteral("Input_Settings,Select_Sensitivity"), QVariant(50));
    defaultCheck(pattr, QStringLiteral("Input_Settings,On_Threshold"), QVariant(10));
    defaultCheck(pattr, QStringLiteral("Input_Settings,Off_Threshold"), QVariant(5));
}

void PresetManager::defaultCheck(TreeItem* start, QString path, QVariant value)
{
    TreeItem* current = start;
    const QStringList names = path.split(QLatin1Char(','));
    for (const QString& name : names) {
        TreeItem* found = current->child(name);
        if (!found) {
            found = new TreeItem(QVariant(name), current);
            current->appendChild(found);
        }
        current = found;
    }
    if (current->childCount() == 0)
        current->appendChild(new TreeItem(value, current));
}

void PresetManager::tagTreeItems(TreeItem* node)
{
    tagNode(node);
    for (TreeItem* child : std::as_const(node->childList)) {
        if (child->childList.isEmpty() && !child->text())
            continue; // a number or another scalar leaf: nothing to tag
        tagTreeItems(child);
    }
}

// The tags of tagTreeItems and the stored copies of TreeItem::backup in one walk of the tree. Only a node
// itself and its parent ever set its tag, so the tag is settled when the walk reaches the node, and the
// backup sees the tree as the two walks one after the other would.
void PresetManager::tagAndBackup(TreeItem* node)
{
    tagNode(node);
    node->backupNode();
    for (TreeItem* child : std::as_const(node->childList))
        tagAndBackup(child);
}

void PresetManager::tagNode(TreeItem* node)
{
    if (const QString* own = node->text()) {
        const QString& text = *own;
        if (text == QLatin1String("slots") && node->childCount() > 0) {
            node->itemType = TreeItem::TagSlots;
            for (TreeItem* slot : std::as_const(node->childList))
                slot->itemType = TreeItem::TagSlot;
        }
        // Most texts hold no "M" at all: that is seen at once, the full search only runs where one is.
        const qsizetype pad =
            text.size() >= kMainPad.size() && text.contains(QLatin1Char('M')) ? text.indexOf(kMainPad) : -1;
        if (pad >= 0) {
            node->itemType = TreeItem::TagPad;
            const int from = pad + kMainPad.size();
            const int end = text.indexOf(QLatin1String("::"), from);
            bool ok = false;
            const int number = text.mid(from, end < 0 ? -1 : end - from).toInt(&ok);
            node->padIndex = (ok ? number : 0) - 1;
        }
        if (text == QLatin1String("name") && node->parentItem &&
            node->parentItem->itemType == TreeItem::TagSlot && node->childCount() > 0)
            node->child(0)->itemType = TreeItem::TagSceneName;
    }
}

bool PresetManager::slotSave()
{
    QString why;
    bool kept = false;
    switch (writeDocument(&why, &kept)) {
    case Write::Done:
        return true;
    case Write::Refused:
        if (model)
            emit sigFileProblem(documentNotSaved(why, kept));
        return false;
    case Write::Left:
        return false;
    }
    return false;
}

PresetManager::Write PresetManager::writeDocument(QString* why, bool* kept, bool cleared)
{
    *kept = false;
    if (!model)
        return Write::Refused;
    qCDebug(lcModel, "slotSave");
    // The text is made first and replaces the file only when complete: a failed save keeps the document.
    QByteArray text;
    if (!JsonWriter::write(*model->root(), kIndent, text, why)) {
        *kept = unwritable(saveFile, *why);
        return Write::Refused;
    }
    return writeDocumentText(text, why, kept, cleared);
}

PresetManager::Write PresetManager::writeDocumentText(const QByteArray& text, QString* why, bool* kept,
                                                      bool cleared)
{
    const Write written =
        cleared ? writeCleared(saveFile, text, why, kept) : writeFile(saveFile, text, why, kept);
    if (written != Write::Done)
        return written;
    documentIs(text);
    qCDebug(lcModel, "slotSaveEnd");
    writeSetlistWhereGone();
    return Write::Done;
}

bool PresetManager::saveAtQuit(QString* problem)
{
    QString documentProblem;
    QString setlistProblem;
    const bool documentSaved = saveDocumentAtQuit(&documentProblem);
    const bool setlistSaved = saveSetlistAtQuit(&setlistProblem);
    if (problem) {
        QStringList said;
        for (const QString& one : {documentProblem, setlistProblem}) {
            if (!one.isEmpty())
                said << one;
        }
        *problem = said.join(QStringLiteral("\n\n"));
    }
    return documentSaved && setlistSaved;
}

bool PresetManager::saveSetlistAtQuit(QString* problem)
{
    if (!setlistLeft)
        return true;
    QString why;
    bool kept = false;
    switch (writeSetlist(leftSetlist, &why, &kept)) {
    case Write::Done:
        return true;
    case Write::Refused:
        *problem = tr("The setlist could not be saved to %1: %2.")
                       .arg(QFileInfo(setlistFile).absoluteFilePath(), why) +
                   keptSentence(kept);
        return false;
    case Write::Left:
        *problem =
            tr("The setlist was not saved: %1 was changed by another program, and it is left as it is.")
                .arg(QFileInfo(setlistFile).absoluteFilePath());
        return false;
    }
    return false;
}

bool PresetManager::saveDocumentAtQuit(QString* problem)
{
    if (!model)
        return true;
    qCDebug(lcModel, "slotSave");
    // The text is made once: to tell whether anything changed, and to be written.
    QByteArray text;
    QString why;
    if (!JsonWriter::write(*model->root(), kIndent, text, &why)) {
        const bool kept = unwritable(saveFile, why);
        if (problem)
            *problem = documentNotSaved(why, kept);
        return false;
    }
    // Nothing changed in the editor: whatever the file holds now stays, another program's change too. A
    // file that is gone is no change: the presets then exist only in the editor and are written.
    // The text read or written last, when the document still makes it, needs no digest: the document as
    // loaded makes the same text.
    if ((text == lastText || digestOf(text) == unchangedDigest()) && DataFile::present(saveFile)) {
        qCDebug(lcModel, "slotSave: nothing to write, nothing changed since the file was read or written");
        return true;
    }
    // A file that holds the document's exact text is left alone, also in a folder that takes no writes.
    QByteArray held;
    if (DataFile::read(saveFile, held, why) && held == text) {
        qCDebug(lcModel, "slotSave: nothing to write, the file holds the document");
        documentIs(text);
        if (fileGuard)
            fileGuard->holds(saveFile, &held);
        return true;
    }
    bool kept = false;
    switch (writeDocumentText(text, &why, &kept)) {
    case Write::Done:
        return true;
    case Write::Refused:
        if (problem)
            *problem = documentNotSaved(why, kept);
        return false;
    case Write::Left:
        if (problem)
            *problem = documentLeft();
        return false;
    }
    return false;
}

PresetManager::Write PresetManager::writeFile(const QString& fileName, const QByteArray& text, QString* why,
                                              bool* kept)
{
    *kept = false;
    const Write cleared = clearToWrite(fileName, why);
    if (cleared != Write::Done)
        return cleared;
    return writeCleared(fileName, text, why, kept);
}

PresetManager::Write PresetManager::clearToWrite(const QString& fileName, QString* why)
{
    if (answerPending) {
        *why = tr("another write of the editor waits for the answer to its question");
        qWarning("%s: not saved: %s", qPrintable(fileName), qPrintable(*why));
        return Write::Refused;
    }
    if (writeCheck && !writeCheck(why)) {
        qWarning("%s: not saved: %s", qPrintable(fileName), qPrintable(*why));
        return Write::Refused;
    }
    if (!fileGuard)
        return Write::Done;
    answerPending = true;
    const bool mayWrite = fileGuard->mayWriteOver(fileName);
    answerPending = false;
    if (!mayWrite) {
        qWarning("%s: not saved: it changed behind the editor and is left as it is", qPrintable(fileName));
        return Write::Left;
    }
    // A question waits for the user: meanwhile the folder may have gone or been taken by another editor.
    if (writeCheck && !writeCheck(why)) {
        qWarning("%s: not saved: %s", qPrintable(fileName), qPrintable(*why));
        return Write::Refused;
    }
    return Write::Done;
}

PresetManager::Write PresetManager::writeCleared(const QString& fileName, const QByteArray& text,
                                                 QString* why, bool* kept)
{
    *kept = false;
    if (JsonWriter::writeText(fileName, text, why)) {
        if (fileGuard)
            fileGuard->holds(fileName, &text);
        return Write::Done;
    }
    *kept = holdsContents(fileName);
    return Write::Refused;
}

void PresetManager::writeSetlistWhereGone()
{
    if (!setlistKnown || setlistKept || DataFile::present(setlistFile))
        return;
    qWarning("%s: gone; the editor's setlist is written again", qPrintable(setlistFile));
    QString why;
    bool kept = false;
    // A refusal is in the log: the document, which the user saved, was written.
    writeSetlist(setlistLeft ? leftSetlist : savedSetlist, &why, &kept);
}

QString PresetManager::keptSentence(bool kept)
{
    return kept ? tr("\n\nThe file keeps its earlier contents.") : QString();
}

QString PresetManager::documentNotSaved(const QString& why, bool kept) const
{
    return tr("The presets could not be saved to %1: %2.").arg(QFileInfo(saveFile).absoluteFilePath(), why) +
           keptSentence(kept);
}

QString PresetManager::documentLeft() const
{
    return tr("The presets were not saved: %1 was changed by another program, and it is left as it is.")
        .arg(QFileInfo(saveFile).absoluteFilePath());
}

void PresetManager::reportUnreadable(const QString& fileName, int line, const QString& why,
                                     const QString& consequence)
{
    const QString where = QFileInfo(fileName).absoluteFilePath();
    const QString what = line > 0 ? tr("%1 is broken at line %2: %3.").arg(where).arg(line).arg(why)
                                  : tr("%1 cannot be read: %2.").arg(where, why);
    emit sigFileProblem(what + QStringLiteral("\n\n") + consequence);
}

void PresetManager::slotPadDirty(int padNum, int state)
{
    qCDebug(lcModel, "slotPadDirty[%d][%d]", padNum, state);
    emit sigSceneModified(state != 0);
}

void PresetManager::slotSceneList(QList<QString> list)
{
    if (list == sceneList)
        return;
    sceneList = list;
    emit sigSceneList(list);
    if (!sceneCopy && !list.isEmpty())
        slotSelectScene(list.first());
}

void PresetManager::slotSceneListMap(QMap<int, QString>) {}

void PresetManager::slotSelectScene(QString name)
{
    if (!model)
        return;
    if (busy > 0) {
        pendingSelection = name;
        selectionPending = true;
        return;
    }
    selectScene(name);
    finishOperation();
}

void PresetManager::finishOperation()
{
    while (busy == 0 && selectionPending) {
        selectionPending = false;
        const QString next = pendingSelection;
        selectScene(next);
    }
}

void PresetManager::selectScene(const QString& name)
{
    const QString key = name.section(QLatin1Char(' '), 0, 0);
    TreeItem* slot = model->treeItemByTypeString(TreeItem::TagSlot, key);
    if (!slot)
        return;

    ++busy;
    if (sceneCopy)
        sceneCopy->revert();
    if (sceneCopy) {
        emit sigDeselectScene(sceneCopy);
        delete sceneCopy;
        sceneCopy = nullptr;
    }
    // A receiver of the deselection may have saved into the slot; look it up again.
    slot = model->treeItemByTypeString(TreeItem::TagSlot, key);
    if (slot) {
        sceneSource = slot;
        sceneCopy = new TreeItem(slot, slot->parent());
        TreeItem* copy = sceneCopy;
        emit sigSelectScene(copy);
        emit sigSceneData(copy);
        copy->ssEmitValues();
        emit sigSceneSelected(name);
    }
    --busy;
}

void PresetManager::slotRevert()
{
    if (!sceneCopy)
        return;
    ++busy;
    sceneCopy->revert();
    --busy;
    finishOperation();
}

void PresetManager::slotSaveCurrentScene(int slotNum, QString newName)
{
    if (!sceneCopy)
        return;
    TreeItem* replaced = nullptr;
    for (TreeItem* child : std::as_const(sceneCopy->parent()->childList)) {
        int number = 0;
        if (SlotKey::number(child->itemValue->toString(), &number) && number == slotNum) {
            replaced = child;
            break;
        }
    }
    storeWorkingCopy(replaced, QString::number(slotNum), &newName);
}

bool PresetManager::sceneModified() const
{
    return sceneCopy && sceneCopy->parent() && sceneCopy->parent()->dirtyCount > 0;
}

QString PresetManager::selectedSceneEntry() const
{
    if (!sceneSource)
        return QString();
    QString entry = sceneSource->itemValue->toString();
    if (TreeItem* name = sceneSource->treeItemByType(TreeItem::TagSceneName))
        entry += QLatin1Char(' ') + name->itemValue->toString();
    return entry;
}

bool PresetManager::saveSceneIntoItsSlot()
{
    if (!sceneCopy || !sceneSource)
        return false;
    // The slot the copy came from, under its own key and name: nothing is renumbered or renamed.
    return storeWorkingCopy(sceneSource, sceneSource->itemValue->toString(), nullptr);
}

bool PresetManager::storeWorkingCopy(TreeItem* replaced, const QString& key, const QString* newName)
{
    ++busy;
    TreeItem* slotsNode = sceneCopy->parent();
    qCDebug(lcModel, "slotList count[%d]", slotsNode->childCount());

    // The write is cleared, its question asked and answered, before the tree changes: the question waits in
    // an event loop of its own, where a signal's quit writes the document as the tree holds it then.
    QString why;
    bool kept = false;
    Write result = model ? clearToWrite(saveFile, &why) : Write::Refused;
    if (result != Write::Done) {
        if (result == Write::Refused)
            emit sigFileProblem(
                documentNotSaved(why, false) + QStringLiteral("\n\n") +
                tr("The scene was not stored into slot %1; the editor keeps its edits.").arg(key));
        emit sigSceneNotStored();
        --busy;
        finishOperation();
        return false;
    }

    auto* saved = new TreeItem(sceneCopy, nullptr);
    saved->backup(); // no parent yet: the backup changes no count
    saved->parentItem = slotsNode;
    *saved->itemValue = key;
    if (newName) {
        if (TreeItem* nameLeaf = saved->treeItemByType(TreeItem::TagSceneName))
            *nameLeaf->itemValue = *newName;
    }
    const bool intoSource = replaced && replaced == sceneSource;
    const QString entryBefore = intoSource ? selectedSceneEntry() : QString();

    // The document is written in its new shape before anything is emitted or given up: a scene counts as
    // saved only once the file holds it. A refused write puts the replaced slot back, so the document in
    // memory stays what the file holds, and the working copy keeps its edits and its modified state for
    // the next save or the question at quit.
    const qsizetype replacedRow = replaced ? slotsNode->childList.indexOf(replaced) : -1;
    if (replaced)
        slotsNode->childList.removeAt(replacedRow);
    slotsNode->appendChild(saved);
    // Nothing between the answer and this write waits for anything.
    result = writeDocument(&why, &kept, true);
    const bool written = result == Write::Done;
    if (written) {
        if (intoSource) {
            sceneSource = saved;
            // The copy stands for the stored scene, its name too: a later save into its slot (the one the
            // question at quit offers) keeps the new name.
            if (TreeItem* copyName = newName ? sceneCopy->treeItemByType(TreeItem::TagSceneName) : nullptr)
                *copyName->itemValue = *newName;
            sceneCopy->backup(); // the edits are now the stored state: the scene is no longer modified
        }
        delete replaced;
        slotsNode->ssEmitValue();
        // Whatever names the selected scene (the panel's label, the save dialog) follows a rename at once.
        if (intoSource && selectedSceneEntry() != entryBefore)
            emit sigSceneSelected(selectedSceneEntry());
    } else {
        slotsNode->childList.removeLast();
        if (replaced)
            slotsNode->childList.insert(replacedRow, replaced);
        delete saved;
        if (result == Write::Refused)
            emit sigFileProblem(
                documentNotSaved(why, kept) + (kept ? QStringLiteral(" ") : QStringLiteral("\n\n")) +
                tr("The scene was not stored into slot %1; the editor keeps its edits.").arg(key));
        emit sigSceneNotStored();
    }
    qCDebug(lcModel, "slotList count[%d]", slotsNode->childCount());
    --busy;
    finishOperation();
    return written;
}

void PresetManager::connectGlobals()
{
    connectKnob(QStringLiteral("Global_Sensitivity"), QStringLiteral("knobGlobSensitivity"));
    connectKnob(QStringLiteral("Select_Sensitivity"), QStringLiteral("knobSelectSensitivity"));
}

void PresetManager::connectKnob(QString key, QString widgetName)
{
    TreeItem* root = presetRoot();
    if (!root)
        return;
    TreeItem* leaf = root->treeItemByStringChild(key);
    QWidget* knob = frontPanel ? frontPanel->findChild<QWidget*>(widgetName) : nullptr;
    if (leaf && knob) {
        connect(leaf, SIGNAL(sigValueInt(int)), knob, SLOT(slotInt(int)));
        connect(knob, SIGNAL(sigInt(int)), leaf, SLOT(slotSetInt(int)));
    } else {
        qCDebug(lcModel, "error connecting %s %s", qPrintable(key), qPrintable(widgetName));
    }
}

void PresetManager::slotSaveSetlist(QList<QString> setlist)
{
    if (setlistKept) {
        qWarning("%s: not saved, the file was not loaded and is kept as it is", qPrintable(setlistFile));
        emit sigSetlistNotSaved();
        return;
    }
    QString why;
    bool kept = false;
    const Write written = writeSetlist(setlist, &why, &kept);
    if (written == Write::Done)
        return;
    if (written == Write::Left) {
        // Left as the user chose: the edit stays, in the window and in the editor, for the next write and
        // the quit, as a scene's edits do.
        leftSetlist = setlist;
        setlistLeft = true;
        return;
    }
    // After an edit left unwritten, the window goes back to the editor's setlist before this change.
    const QString back =
        setlistLeft
            ? (kept ? tr("\n\nThe file keeps its earlier contents, and the setlist window goes back "
                         "to the editor's setlist before this change.")
                    : tr("\n\nThe setlist window goes back to the editor's setlist before this change."))
        : kept ? tr("\n\nThe file keeps its earlier contents, and the setlist window goes back to them.")
               : tr("\n\nThe setlist window goes back to what was last saved.");
    emit sigFileProblem(
        tr("The setlist could not be saved to %1: %2.").arg(QFileInfo(setlistFile).absoluteFilePath(), why) +
        back);
    emit sigSetlistNotSaved();
}

PresetManager::Write PresetManager::writeSetlist(const QList<QString>& setlist, QString* why, bool* kept)
{
    *kept = false;
    QVariantList entries;
    entries.reserve(setlist.size());
    for (const QString& entry : setlist)
        entries.append(entry);
    QByteArray text;
    if (!JsonWriter::write(QVariantMap{{QStringLiteral("SetListRoot"), entries}}, text, why)) {
        *kept = unwritable(setlistFile, *why);
        return Write::Refused;
    }
    const Write written = writeFile(setlistFile, text, why, kept);
    if (written == Write::Done) {
        savedSetlist = setlist;
        setlistKnown = true;
        setlistLeft = false;
        leftSetlist.clear();
    }
    return written;
}

void PresetManager::keepSetlist()
{
    setlistKept = true;
    emit sigSetlistNotLoaded(QFileInfo(setlistFile).absoluteFilePath());
}

void PresetManager::demoSetlistLoad()
{
    if (!DataFile::present(setlistFile)) {
        if (fileGuard)
            fileGuard->holds(setlistFile, nullptr);
        return;
    }
    const QString consequence = tr("The setlist starts empty, and the editor will not write over the file. "
                                   "Repair or remove it, then start the editor again.");
    JsonReader::Result parsed;
    QByteArray text;
    if (DataFile::read(setlistFile, text, parsed.errorText)) {
        parsed = JsonReader::parse(text);
        if (fileGuard)
            fileGuard->holds(setlistFile, &text);
    }
    if (!parsed.ok) {
        qCritical("%s:%i - Error: %s", qPrintable(setlistFile), parsed.errorLine,
                  qPrintable(parsed.errorText));
        reportUnreadable(setlistFile, parsed.errorLine, parsed.errorText, consequence);
        keepSetlist();
        return;
    }
    const QVariant root = parsed.value.typeId() == QMetaType::QVariantMap
                              ? parsed.value.toMap().value(QStringLiteral("SetListRoot"))
                              : QVariant();
    if (root.typeId() != QMetaType::QVariantList) {
        qCritical("%s: not a setlist: no \"SetListRoot\" list at its top", qPrintable(setlistFile));
        emit sigFileProblem(tr("%1 is broken: it holds no \"SetListRoot\" list at its top.")
                                .arg(QFileInfo(setlistFile).absoluteFilePath()) +
                            QStringLiteral("\n\n") + consequence);
        keepSetlist();
        return;
    }
    // The entries keep their text; only the device image, which holds bytes, converts names.
    QList<QString> setlist;
    const QVariantList elements = root.toList();
    for (const QVariant& element : elements)
        setlist.append(element.toString());
    savedSetlist = setlist;
    setlistKnown = true;
    emit sigLoadSetlist(setlist);
}

const char* PresetManager::sigPadName(int n)
{
    return padEntry(kSigPadName, n);
}

const char* PresetManager::slotPadName(int n)
{
    return padEntry(kSlotPadName, n);
}

const char* PresetManager::sigPadDirty(int n)
{
    return padEntry(kSigPadDirty, n);
}

void PresetManager::dirtyExecute(int pad, int state)
{
    using PadSignal = void (PresetManager::*)(int);
    static constexpr PadSignal kPadDirty[] = {&PresetManager::sigPadDirty1, &PresetManager::sigPadDirty2,
                                              &PresetManager::sigPadDirty3, &PresetManager::sigPadDirty4,
                                              &PresetManager::sigPadDirty5, &PresetManager::sigPadDirty6,
                                              &PresetManager::sigPadDirty7, &PresetManager::sigPadDirty8,
                                              &PresetManager::sigPadDirty9, &PresetManager::sigPadDirty10};
    if (pad < 0 || pad >= 10)
        return;
    const PadSignal padDirty = kPadDirty[pad];
    emit(this->*padDirty)(state + 2 * pad);
}

void PresetManager::dirtyExecuteAll()
{
    if (padDirtyPending)
        dirtyExecute(0, padBlink);
}

void PresetManager::slotPadDirtyTimer()
{
    padBlink = !padBlink;
    dirtyExecuteAll();
}

void PresetManager::clearDirtyPadList() {}

void PresetManager::demoDeleteSlot(int) {}

void PresetManager::slotPadName1(QString name)
{
    emit sigPadName1(name);
}
void PresetManager::slotPadName2(QString name)
{
    emit sigPadName2(name);
}
void PresetManager::slotPadName3(QString name)
{
    emit sigPadName3(name);
}
void PresetManager::slotPadName4(QString name)
{
    emit sigPadName4(name);
}
void PresetManager::slotPadName5(QString name)
{
    emit sigPadName5(name);
}
void PresetManager::slotPadName6(QString name)
{
    emit sigPadName6(name);
}
void PresetManager::slotPadName7(QString name)
{
    emit sigPadName7(name);
}
void PresetManager::slotPadName8(QString name)
{
    emit sigPadName8(name);
}
void PresetManager::slotPadName9(QString name)
{
    emit sigPadName9(name);
}
void PresetManager::slotPadName10(QString name)
{
    emit sigPadName10(name);
}
