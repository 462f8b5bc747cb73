#pragma once

#include "uxbutton.h"
#include "uxpix.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>

class IncDecMenu;
class PresetManager;
class QLabel;
class QUiLoader;
class UxMenu;

// The setlist: 128 positions, each "Off" or a scene-list entry, shown as four columns of 32 rows over a
// background that carries the position numbers. It publishes the used entries to the front panel and the
// whole list to the preset manager, which keeps presets/setlist.json, and hands the used positions to the
// standalone image.
class SetlistWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPositions = 128;
    static constexpr int kRowsPerColumn = 32;
    static constexpr int kWidth = 662;
    static constexpr int kHeight = 752;
    // How long after the event loop starts the window begins to build its contents while idle.
    static constexpr int kIdleBuildDelayMs = 500;

    explicit SetlistWindow(QWidget* parent = nullptr);
    ~SetlistWindow() override;

    void setupSetlistWindowForm();
    void setupSetlistWindowConnections(QWidget* frontPanel, PresetManager* presetManager);

    // One string per used position, in position order: the position, a blank and the entry.
    QList<QString> getSetListReslotted();
    QList<QString> getSetList() { return setList; }
    QList<QString> getSetlistCompact() { return setListCompact; }

    // Row p (null before the form is set up or outside 0..127), with its form built.
    IncDecMenu* row(int position);
    UxButton* clearAllButton() { return &clearAll; }
    // What the window says of a setlist file that it takes no choice for; null while it takes them.
    QLabel* refusalNotice() const { return notice; }

signals:
    void sigUpdateSetlistMenu(QList<QString> compact);
    void sigUpdateSetlistJSON(QList<QString> setlist);
    void sigClearAllHit();

public slots:
    void openWindow();
    void slotUpdateSetlist(int position, QString entry);
    void slotLoadSetlist(QList<QString> list);
    void slotGetSceneList(QList<QString> list);
    void slotAutoFillSetlist();
    void slotClearAllClicked();
    void slotClearAllReleased();
    // The setlist file was not loaded and is kept as it is: every position shows "Off" and takes no choice.
    void slotSetlistNotLoaded(QString path);
    // The setlist file refused the last change: the window goes back to the setlist it kept before it. A
    // change whose write the user left undone, the file having changed behind the editor, is no refusal:
    // the window and the editor keep it.
    void slotSetlistNotSaved();

private:
    // A load, a clear-all and an auto-fill change many positions as one change: while one runs, the
    // positions only change; at its end the front panel hears once, and the setlist file is written once
    // when the setlist differs from what it was before. Writing it for every position would leave a
    // partial setlist on disk whenever the program stops in between. A load comes from the setlist file,
    // which holds it already: it is not written back.
    class OneChange
    {
    public:
        enum class Save
        {
            IfChanged,
            Never
        };
        explicit OneChange(SetlistWindow& window, Save save = Save::IfChanged);
        ~OneChange();
        OneChange(const OneChange&) = delete;
        OneChange& operator=(const OneChange&) = delete;

    private:
        SetlistWindow& window;
        Save save;
    };

    void buildContents();
    bool buildStep();
    void buildIdleStep();
    void layOutRows();
    void rebuildCompact();
    void loadPositions(const QList<QString>& list);
    void saveSetlist();
    void showRefusal();

    QWidget* form = nullptr;
    // Holds everything the window shows, the rows' forms once laid out; declared before the members that
    // become its children, which must go first.
    QWidget page;
    std::array<std::unique_ptr<IncDecMenu>, kPositions> rows;
    QPointer<UxMenu> frontPanelSetlistMenu;
    QList<QString> setList;
    QList<QString> setListCompact;
    QList<QString> sceneList;
    UxButton clearAll{nullptr};
    UxPix clearAllArt{nullptr};
    QPixmap clearAllPicture;
    bool formFound = false;
    // The next build stage (-1 before set-up); the loader serves every row while they are built.
    int buildStage = -1;
    std::unique_ptr<QUiLoader> rowLoader;

    int changeDepth = 0;
    QList<QString> setListBeforeChange;

    // What the editor keeps of the setlist: what the window loaded or last saved, or a change whose write
    // the user left undone. A change the file refuses is taken back to it, so that the window never shows a
    // setlist that is not kept.
    QList<QString> keptSetList;
    bool saveRefused = false;
    // The setlist file that was not loaded (empty while the window takes choices), and what says so.
    QString refusedPath;
    QLabel* notice = nullptr;
};
