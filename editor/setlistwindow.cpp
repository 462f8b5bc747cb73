#include "setlistwindow.h"

#include "desktopidentity.h"
#include "editorlog.h"
#include "formloader.h"
#include "formlookup.h"
#include "incdecmenu.h"
#include "panelfonts.h"
#include "panelpalette.h"
#include "presetmanager.h"
#include "uxmenu.h"
#include "windowfit.h"

#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QUiLoader>
#include <QVBoxLayout>

namespace {

const QString kOff = QStringLiteral("Off");
const char* const kFormPath = ":/resources/uiforms/setlistWindow.ui";
// The layout's margin around the rows.
constexpr int kLayoutMargin = 11;
// The strip below the rows, where the clear-all button stands.
constexpr int kBottomStripTop = 726;

} // namespace

SetlistWindow::SetlistWindow(QWidget* parent) : QWidget(parent)
{
    for (int p = 0; p < kPositions; ++p)
        setList.append(kOff);
    keptSetList = setList;
    // A secondary window: closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QString::fromLatin1(DesktopIdentity::kTitle));
    PanelPalette::keep(this);
}

SetlistWindow::~SetlistWindow() = default;

IncDecMenu* SetlistWindow::row(int position)
{
    if (position < 0 || position >= kPositions)
        return nullptr;
    buildContents();
    return rows[size_t(position)].get();
}

// The rows are made here, so that they take in the scene list and the setlist from the start; the
// background, the rows' forms and their grid are built later, a step at a time while the editor is idle
// after its start, or at once when the window is needed before that (buildContents).
void SetlistWindow::setupSetlistWindowForm()
{
    formFound = QFile::exists(QString::fromLatin1(kFormPath));
    if (formFound)
        qCDebug(lcEditor, "setlist window found");
    else
        qCritical("unable to find setlistWindow!");

    // Everything lies on a page of the window's size in a scroll area, which scrolls where the screen has
    // less room than that.
    page.setObjectName(QStringLiteral("setlistPage"));
    page.setFixedSize(kWidth, kHeight);
    auto* scrollArea = new QScrollArea(this);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setWidget(&page);
    auto* windowLayout = new QVBoxLayout(this);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->addWidget(scrollArea);
    resize(kWidth, kHeight);
    (new WindowFit(this, [] { return QSize(kWidth, kHeight); }))->apply();

    for (int p = 0; p < kPositions; ++p) {
        auto& slot = rows[size_t(p)];
        slot = std::make_unique<IncDecMenu>(nullptr, IncDecMenu::FormLoad::Later);
        slot->setSetlistSlotNum(p);
    }

    clearAllPicture.load(QStringLiteral(":/resources/FrontPanelControls/button_clearall.png"));
    clearAllArt.setPixmap(clearAllPicture);
    clearAllArt.numRowsWrite(1);
    clearAllArt.numColsWrite(2);
    clearAllArt.sliceIndexWrite(0);
    clearAllArt.setParent(&page);
    clearAllArt.setGeometry(283, 726, 192, 18);
    clearAllArt.show();

    clearAll.setParent(&page);
    clearAll.setGeometry(283, 726, 192, 18);
    clearAll.sizeWrite(QSize(100, 20));
    clearAll.show();

    buildStage = 0;
    // The first step waits for the event loop and then a while more, so that the main window's first
    // frame comes first; each later step waits for the events that came in meanwhile.
    QTimer::singleShot(
        0, this, [this] { QTimer::singleShot(kIdleBuildDelayMs, this, &SetlistWindow::buildIdleStep); });
}

void SetlistWindow::buildIdleStep()
{
    if (buildStep())
        QTimer::singleShot(0, this, &SetlistWindow::buildIdleStep);
}

void SetlistWindow::buildContents()
{
    while (buildStep()) {
    }
}

// Stage 0 loads the background, stages 1 to 128 build the rows' forms with one form loader, and the last
// lays the forms out. The background lies under everything, and the rows under the clear-all art and
// button, as when they are built before the clear-all parts. False once everything is built.
bool SetlistWindow::buildStep()
{
    if (buildStage < 0 || buildStage > kPositions + 1)
        return false;
    const int stage = buildStage++;
    if (stage == 0) {
        rowLoader = makeFormLoader();
        QFile file(QString::fromLatin1(kFormPath));
        if (formFound && file.open(QFile::ReadOnly)) {
            form = rowLoader->load(&file, &page);
            PanelFonts::usePanelPixels(form);
            if (form)
                form->lower();
        }
    } else if (stage <= kPositions) {
        rows[size_t(stage - 1)]->buildForm(rowLoader.get());
    } else {
        rowLoader.reset();
        layOutRows();
    }
    return buildStage <= kPositions + 1;
}

void SetlistWindow::layOutRows()
{
    auto* outer = new QGridLayout;
    auto* inner = new QGridLayout;
    // The background's position numbers are drawn for this margin: the style's own would move the rows off
    // their numbers with another style or font resolution.
    outer->setContentsMargins(kLayoutMargin, kLayoutMargin, kLayoutMargin, kLayoutMargin);
    outer->setVerticalSpacing(1);
    inner->setVerticalSpacing(1);
    inner->setColumnMinimumWidth(0, 10);
    for (int column : {2, 4, 6})
        inner->setColumnMinimumWidth(column, 55);
    inner->setRowMinimumHeight(1, 15);

    for (int p = 0; p < kPositions; ++p) {
        const int column = 1 + 2 * (p / kRowsPerColumn);
        const int rowInColumn = p % kRowsPerColumn;
        inner->setColumnMinimumWidth(column, 100);
        if (p < kRowsPerColumn)
            inner->setRowMinimumHeight(rowInColumn, 15);
        if (QWidget* rowForm = rows[size_t(p)]->formWidget())
            inner->addWidget(rowForm, rowInColumn, column, 1, 32);
    }

    outer->setRowMinimumHeight(1, 15);
    outer->addLayout(inner, 0, 0, 1, 32);
    page.setLayout(outer);
    // Installing the layout made the rows' forms children of the page, on top of the clear-all parts.
    for (const auto& slot : rows) {
        if (QWidget* rowForm = slot->formWidget()) {
            rowForm->stackUnder(&clearAllArt);
            rowForm->setEnabled(refusedPath.isEmpty());
        }
    }
}

void SetlistWindow::setupSetlistWindowConnections(QWidget* frontPanel, PresetManager* presetManager)
{
    auto* openButton = findFormWidget<UxButton>(frontPanel, "openButton");
    auto* autofillButton = findFormWidget<UxButton>(frontPanel, "autofillButton");
    frontPanelSetlistMenu = findFormWidget<UxMenu>(frontPanel, "fpSetlistMenu");

    for (const auto& slot : rows) {
        if (!slot)
            continue;
        connect(presetManager, SIGNAL(sigSceneList(QList<QString>)), slot.get(),
                SLOT(slotSetPresetMenuList(QList<QString>)));
        connect(slot.get(), SIGNAL(sigUpdateSetlist(int, QString)), this,
                SLOT(slotUpdateSetlist(int, QString)));
    }
    connect(presetManager, SIGNAL(sigSceneList(QList<QString>)), this,
            SLOT(slotGetSceneList(QList<QString>)));
    if (openButton)
        connect(openButton, SIGNAL(sigReleased(int)), this, SLOT(openWindow()));
    if (autofillButton)
        connect(autofillButton, SIGNAL(sigReleased(int)), this, SLOT(slotAutoFillSetlist()));
    if (frontPanelSetlistMenu) {
        connect(this, SIGNAL(sigUpdateSetlistMenu(QList<QString>)), frontPanelSetlistMenu,
                SLOT(menuSetList(QList<QString>)));
    }
    connect(this, SIGNAL(sigUpdateSetlistJSON(QList<QString>)), presetManager,
            SLOT(slotSaveSetlist(QList<QString>)));
    connect(presetManager, SIGNAL(sigLoadSetlist(QList<QString>)), this,
            SLOT(slotLoadSetlist(QList<QString>)));
    connect(&clearAll, SIGNAL(sigPressed(int)), this, SLOT(slotClearAllClicked()));
    connect(&clearAll, SIGNAL(sigReleased(int)), this, SLOT(slotClearAllReleased()));
    connect(presetManager, SIGNAL(sigSetlistNotLoaded(QString)), this, SLOT(slotSetlistNotLoaded(QString)));
    connect(presetManager, SIGNAL(sigSetlistNotSaved()), this, SLOT(slotSetlistNotSaved()));
}

void SetlistWindow::openWindow()
{
    buildContents();
    show();
    raise();
}

QList<QString> SetlistWindow::getSetListReslotted()
{
    QList<QString> reslotted;
    for (int p = 0; p < kPositions; ++p) {
        if (setList.at(p) != kOff)
            reslotted.append(QString::number(p) + QLatin1Char(' ') + setList.at(p));
    }
    return reslotted;
}

void SetlistWindow::rebuildCompact()
{
    setListCompact.clear();
    for (const QString& entry : std::as_const(setList)) {
        if (entry != kOff)
            setListCompact.append(entry);
    }
}

void SetlistWindow::slotUpdateSetlist(int position, QString entry)
{
    if (position < 0 || position >= kPositions)
        return;
    setList[position] = entry;
    rebuildCompact();
    if (changeDepth > 0)
        return;
    emit sigUpdateSetlistMenu(setListCompact);
    saveSetlist();
}

void SetlistWindow::saveSetlist()
{
    saveRefused = false;
    emit sigUpdateSetlistJSON(setList);
    if (!saveRefused) {
        keptSetList = setList;
        return;
    }
    OneChange change(*this, OneChange::Save::Never);
    loadPositions(keptSetList);
}

void SetlistWindow::slotSetlistNotSaved()
{
    saveRefused = true;
}

SetlistWindow::OneChange::OneChange(SetlistWindow& window, Save save) : window(window), save(save)
{
    if (window.changeDepth++ == 0)
        window.setListBeforeChange = window.setList;
}

SetlistWindow::OneChange::~OneChange()
{
    if (--window.changeDepth > 0)
        return;
    emit window.sigUpdateSetlistMenu(window.setListCompact);
    if (save == Save::IfChanged && window.setList != window.setListBeforeChange)
        window.saveSetlist();
}

// Each row shows its entry (its menu reports it, which also stores the position), then the position is
// set directly, which keeps an entry that the row's menu does not hold.
void SetlistWindow::loadPositions(const QList<QString>& list)
{
    const int count = int(qMin<qsizetype>(list.size(), kPositions));
    for (int p = 0; p < count; ++p) {
        if (IncDecMenu* r = rows[size_t(p)].get())
            r->slotLoadSetlist(list.at(p));
        slotUpdateSetlist(p, list.at(p));
    }
}

void SetlistWindow::slotLoadSetlist(QList<QString> list)
{
    {
        OneChange change(*this, OneChange::Save::Never);
        loadPositions(list);
    }
    keptSetList = setList;
}

void SetlistWindow::slotGetSceneList(QList<QString> list)
{
    sceneList = list;
}

void SetlistWindow::slotAutoFillSetlist()
{
    // The front panel's button: the window shows why it fills nothing.
    if (!refusedPath.isEmpty()) {
        openWindow();
        return;
    }
    OneChange change(*this);
    setList.fill(kOff);
    const int count = int(qMin<qsizetype>(sceneList.size(), kPositions));
    for (int i = 0; i < count; ++i) {
        qCDebug(lcEditor) << sceneList.at(i);
        slotUpdateSetlist(i, sceneList.at(i));
    }
    loadPositions(QList<QString>(setList));
}

void SetlistWindow::slotClearAllClicked()
{
    qCDebug(lcEditor, "clearAllClicked?");
    clearAllArt.sliceIndexWrite(1);
}

void SetlistWindow::slotClearAllReleased()
{
    if (!refusedPath.isEmpty())
        return;
    emit sigClearAllHit();
    qCDebug(lcEditor, "clearAllReleased?");
    clearAllArt.sliceIndexWrite(0);
    OneChange change(*this);
    QList<QString> empty;
    for (int p = 0; p < kPositions; ++p)
        empty.append(kOff);
    loadPositions(empty);
}

void SetlistWindow::slotSetlistNotLoaded(QString path)
{
    refusedPath = path;
    {
        OneChange change(*this, OneChange::Save::Never);
        loadPositions(QList<QString>(kPositions, kOff));
    }
    keptSetList = setList;
    showRefusal();
}

// Said where the user looks when choosing, in the strip below the rows; the clear-all button that stood
// there would change nothing that is kept, and goes. The rows, showing "Off", take no choice.
void SetlistWindow::showRefusal()
{
    clearAll.hide();
    clearAllArt.hide();
    for (const auto& slot : rows) {
        if (QWidget* rowForm = slot ? slot->formWidget() : nullptr)
            rowForm->setEnabled(false);
    }
    if (!notice) {
        notice = new QLabel(&page);
        notice->setObjectName(QStringLiteral("setlistNotLoadedNotice"));
        QFont font = notice->font();
        font.setPixelSize(11);
        notice->setFont(font);
        notice->setGeometry(kLayoutMargin, kBottomStripTop - 2, kWidth - 2 * kLayoutMargin,
                            kHeight - kBottomStripTop + 2);
        notice->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    const QString text = tr("The setlist file was not loaded and is kept as it is: choices here are not "
                            "kept.\nRepair or remove %1, then start the editor again.");
    // A long path gives way in its middle, where the folders above the data folder stand.
    const int room = notice->width() - notice->fontMetrics().horizontalAdvance(text.section('\n', 1)) - 8;
    notice->setText(text.arg(notice->fontMetrics().elidedText(refusedPath, Qt::ElideMiddle, room)));
    notice->raise();
    notice->show();
}
