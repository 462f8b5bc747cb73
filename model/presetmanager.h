#ifndef PRESETMANAGER_H
#define PRESETMANAGER_H

#include "jsonreader.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>

class FileGuard;
class TreeItem;
class TreeModel;

// Owns the preset document and the scene being edited. The selected scene is a working copy of its slot:
// edits reach only the copy, whose parentItem is the slots node (so the slots node counts its changes)
// but which is not among the slots node's children (so neither the scene list nor the saved document
// contains it). The stored slot changes only when the copy is saved into it.
class PresetManager : public QObject
{
    Q_OBJECT

public:
    explicit PresetManager(QObject* parent = nullptr);
    ~PresetManager() override;

    // Asked before each write, with the reason to fill when it says no: the editor makes sure there that
    // the folder of its files is there and still its own. Without it files are written as they are.
    using WriteCheck = std::function<bool(QString* why)>;
    void setWriteCheck(WriteCheck check);
    // Told what the files held when read or written, and asked before each write over one of them (after
    // the write check), so that a file changed behind the editor is not written over unasked. Not owned;
    // without it files are written as they are.
    void setFileGuard(FileGuard* guard);
    // Why files of the data folder may be missing at start (its samples could not be made there), said for
    // the user. Said once by start; a document missing then is explained by it, so the plain note that no
    // presets were found is not shown beside it.
    void setSeedingProblem(const QString& message);

    void setFrontPanel(QWidget* panel);
    // Loads the document, publishes the scene list (which selects the first scene), then loads the
    // setlist. Runs once.
    void start(QWidget* panel);
    TreeItem* presetRoot();
    TreeItem* scene();
    // Whether the selected scene holds edits that no save has stored: what the save light shows.
    bool sceneModified() const;
    // Stores the working copy into the slot it came from, under that slot's own key and the name it has,
    // and rewrites the document; false when there is no scene or the document could not be written.
    bool saveSceneIntoItsSlot();
    // The quit's write: the document, unless nothing changed in the editor since the file was last read or
    // written (and the file is still there), or the file already holds its exact text; then nothing is
    // written, whatever became of the file meanwhile (a change another program made is kept, and a folder
    // that takes no file is no reason to keep the editor). Then the setlist, where an edit of it was left
    // unwritten at the user's word. False when a write was refused or a file left as it is, with the
    // message for the user in problem; nothing is emitted, the caller says it.
    bool saveAtQuit(QString* problem);
    // Whether a write waits for the answer to its question about a file changed behind the editor. The
    // question runs an event loop of its own; nothing else writes meanwhile, and the tree is as it was
    // before the write began.
    bool waitsForAnswer() const { return answerPending; }
    // The selected scene as the scene list names it (slot key, a blank, its name); empty before the first
    // selection.
    QString selectedSceneEntry() const;

    // Adds the input settings that the document's "pattrstorage" lacks, with their defaults.
    void setDefaults(TreeItem* root);
    void defaultCheck(TreeItem* start, QString path, QVariant value);
    void tagTreeItems(TreeItem* node);

    void connectGlobals();
    void connectKnob(QString key, QString widgetName);
    void demoSetlistLoad();

    // Connect-ready signatures of the pad signals and slots, null outside 1..10.
    const char* sigPadName(int n);
    const char* slotPadName(int n);
    const char* sigPadDirty(int n);
    void dirtyExecute(int pad, int state);
    void dirtyExecuteAll();
    void clearDirtyPadList();
    void demoDeleteSlot(int);

signals:
    void sigSceneData(TreeItem*);
    void sigSceneList(QList<QString>);
    void sigSceneListMap(QMap<int, QString>);
    void sigSceneSelected(QString);
    void sigSceneModified(bool);
    void sigPadName1(QString);
    void sigPadName2(QString);
    void sigPadName3(QString);
    void sigPadName4(QString);
    void sigPadName5(QString);
    void sigPadName6(QString);
    void sigPadName7(QString);
    void sigPadName8(QString);
    void sigPadName9(QString);
    void sigPadName10(QString);
    void sigPadDirty1(int);
    void sigPadDirty2(int);
    void sigPadDirty3(int);
    void sigPadDirty4(int);
    void sigPadDirty5(int);
    void sigPadDirty6(int);
    void sigPadDirty7(int);
    void sigPadDirty8(int);
    void sigPadDirty9(int);
    void sigPadDirty10(int);
    void sigDeselectScene(TreeItem*);
    void sigSelectScene(TreeItem*);
    void sigLoadSetlist(QList<QString>);
    // The setlist file at this absolute path is there but was not loaded: it is kept as it is, and no
    // choice of the setlist is saved until the editor starts again.
    void sigSetlistNotLoaded(QString path);
    // A save of the setlist was refused: the file holds what it held before (sigFileProblem says why). Not
    // emitted for a save the user chose to leave undone over a file changed behind the editor: that edit
    // stays in the editor.
    void sigSetlistNotSaved();
    // A store of the working copy into a slot was refused: the document and the copy are as they were
    // (sigFileProblem says why).
    void sigSceneNotStored();
    // A file that could not be read or saved, said for the user: which file, where and why.
    void sigFileProblem(QString message);

public slots:
    void slotPadDirty(int padNum, int state);
    void slotPadDirtyTimer();
    // False when there is no document or it could not be written.
    bool slotSave();
    void slotRevert();
    void slotSceneList(QList<QString> list);
    void slotSceneListMap(QMap<int, QString> map);
    void slotSelectScene(QString name);
    void slotPadName1(QString name);
    void slotPadName2(QString name);
    void slotPadName3(QString name);
    void slotPadName4(QString name);
    void slotPadName5(QString name);
    void slotPadName6(QString name);
    void slotPadName7(QString name);
    void slotPadName8(QString name);
    void slotPadName9(QString name);
    void slotPadName10(QString name);
    void slotSaveSetlist(QList<QString> setlist);
    void slotSaveCurrentScene(int slotNum, QString newName);

private:
    static void tagNode(TreeItem* node);
    void tagAndBackup(TreeItem* node);
    void selectScene(const QString& name);
    void finishOperation();
    void reportUnreadable(const QString& fileName, int line, const QString& why, const QString& consequence);
    // How a write ended. Left: the file changed behind the editor and is left as it is, as the user chose;
    // that is said to no one, the user having just said it.
    enum class Write
    {
        Done,
        Refused, // why says why
        Left
    };
    // Writes the document as the tree holds it; Refused with the reason when the file could not be written.
    // cleared: clearToWrite has agreed already.
    Write writeDocument(QString* why, bool* kept, bool cleared = false);
    // Writes the document's text, made once by the caller, then the setlist where its file is gone.
    Write writeDocumentText(const QByteArray& text, QString* why, bool* kept, bool cleared = false);
    // Writes text into one of the files once the write check and the file guard agreed. kept tells whether
    // a refused write left a file of that name as it was: not when there is none or no regular file, nor
    // when the check said no (the folder being another editor's, its file is no longer what this editor
    // read).
    Write writeFile(const QString& fileName, const QByteArray& text, QString* why, bool* kept);
    // The write check, then the file guard, which may ask and wait for the answer; after it, the write
    // check once more. Refused while another write waits for its answer.
    Write clearToWrite(const QString& fileName, QString* why);
    // The write itself, once cleared.
    Write writeCleared(const QString& fileName, const QByteArray& text, QString* why, bool* kept);
    bool saveDocumentAtQuit(QString* problem);
    bool saveSetlistAtQuit(QString* problem);
    // A folder removed while the editor ran is made again by a write of the document; the setlist, which
    // then exists only in the editor, goes with it, so that the next start does not seed the sample's.
    void writeSetlistWhereGone();
    Write writeSetlist(const QList<QString>& setlist, QString* why, bool* kept);
    static QString keptSentence(bool kept);
    QString documentNotSaved(const QString& why, bool kept) const;
    QString documentLeft() const;
    // Puts a backed-up copy of the working copy under `key` in place of `replaced` (appended when null),
    // renamed when `newName` is given, then rewrites the document; returns whether it was written. When
    // it was not, the document and the working copy are left as they were and the user is told.
    bool storeWorkingCopy(TreeItem* replaced, const QString& key, const QString* newName);
    // The setlist file is left as it is for the user to repair: said to the setlist window.
    void keepSetlist();
    // The load's steps from the document's text to its tree, before anything is bound to it or emitted.
    TreeModel* loadTree(const QByteArray& text, JsonReader::Result& error, QObject* parent);
    // documentDigest, made from lastText by the load's steps when a read left it unmade.
    QByteArray unchangedDigest();
    // The file now holds text, which the document makes.
    void documentIs(const QByteArray& text);

    WriteCheck writeCheck;
    FileGuard* fileGuard = nullptr;
    QString seedingProblem;
    // The file's text as of the last read or write of it, and the SHA-256 of the document's text as the
    // editor made it then: equal to the text made at quit when nothing changed in the editor since (a knob
    // turned and back counts as no change). After a read the digest is made only when the quit needs it
    // (unchangedDigest), so that the start does not make the whole document into text a second time.
    QByteArray lastText;
    QByteArray documentDigest;
    // The setlist as its file last held it, loaded or saved; none while no file was read or written.
    QList<QString> savedSetlist;
    bool setlistKnown = false;
    // The editor's setlist while its last change was left unwritten, the file having changed behind the
    // editor and the user leaving it: written by the next change of it, a save made again where its file is
    // gone, or the quit.
    QList<QString> leftSetlist;
    bool setlistLeft = false;
    bool answerPending = false;
    // Named by absolute path from the working folder at start: a folder removed and made again is found at
    // its place, whatever became of the working folder.
    QString presetFile;
    QString saveFile;
    QString setlistFile;
    TreeModel* model = nullptr;
    QStringList sceneList;
    TreeItem* sceneCopy = nullptr;
    TreeItem* sceneSource = nullptr;
    int padDirtyPending = 0;
    bool padBlink = false;
    QPointer<QWidget> frontPanel;
    // A setlist file that is there but was not loaded (broken, or never read because the document was) is
    // the user's to repair: no setlist change is written over it.
    bool setlistKept = false;

    // Receivers of this object's signals may ask for another scene while a selection, a revert or a save
    // is still working on the current copy. Such a request waits until the outermost operation is done,
    // so that no step ever works on a copy that a nested selection has deleted.
    int busy = 0;
    bool selectionPending = false;
    QString pendingSelection;
};

#endif // PRESETMANAGER_H
