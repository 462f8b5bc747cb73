#include "mainwindow.h"

#include "desktopidentity.h"
#include "editorlog.h"
#include "filechangedquestion.h"
#include "formloader.h"
#include "panelfonts.h"
#include "panelpalette.h"
#include "standaloneimage.h"
#include "windowfit.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSessionManager>
#include <QTimer>
#include <QTreeWidget>
#include <QUiLoader>
#include <QWindow>

#include <cstring>
#include <functional>
#include <utility>

namespace {

// Runs `then` once the window first shows on the screen: framed and placed by the window manager, if one
// runs (it maps the window only after placing it), and at once where none does.
class FirstExpose : public QObject
{
public:
    FirstExpose(QWidget* window, std::function<void()> then)
        : QObject(window), window(window), then(std::move(then))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QWindow* handle = window->windowHandle();
        // The native window exists from the first show on; only it hears that it was exposed.
        if (watched == window && event->type() == QEvent::Show && handle) {
            handle->installEventFilter(this);
        } else if (watched == handle && event->type() == QEvent::Expose && handle->isExposed()) {
            // Later, not within the event: a box runs an event loop of its own.
            QTimer::singleShot(0, window, std::move(then));
            window->removeEventFilter(this);
            handle->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* window;
    std::function<void()> then;
};

} // namespace

MainWindow::MainWindow(const QString& seedingProblem, QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QString::fromLatin1(DesktopIdentity::kTitle));
    setStatusBar(nullptr);
    setupMenus();
    showFonts();
    setupFrontPanelFromForm();
    fontDebug();
    connector.init(frontPanel, &presetManager, &octaveManager, &host, &deviceManager, &firmwareManager,
                   &deviceIn, &deviceOut, &midiOut);
    host.init(frontPanel);
    setupFrontPanelConnections();
    setupFrontPanelPresetConnections();
    setlistWindow.setupSetlistWindowForm();
    setlistWindow.setupSetlistWindowConnections(frontPanel, &presetManager);
    saveDialog.setupWindowForm();
    saveDialog.setupWindowConnections(frontPanel, &presetManager, this);
    saveIndicator.setupConnections(frontPanel, &presetManager);
    presetIncDec.setupConnections(frontPanel, &presetManager);
    setlistIncDec.setupConnections(frontPanel, &presetManager, &setlistWindow);
    transposePitches.setupMenu(frontPanel, &octaveManager);
    copyPitches.setupCopyPitches(frontPanel, &octaveManager);
    auditionPitches.setupAuditionPitches(frontPanel);
    connector.connectClearKey();
    toggleRegions[2].setup(frontPanel, QStringLiteral("onExtMidi"));

    connect(&presetManager, SIGNAL(sigFileProblem(QString)), this, SLOT(slotFileProblem(QString)));
    changeCheck.setAsk([this](const QString& fileName, const QString& unreadable) {
        if (!mayAskAboutFiles || endingBySignal) {
            qWarning("%s: left as it is, with no one to ask whether to write over it", qPrintable(fileName));
            return false;
        }
        const bool writeOver = FileChangedQuestion::writeOver(this, fileName, unreadable);
        // The signal ended the question's event loop: no one answered it.
        if (endingBySignal) {
            qWarning("%s: left as it is: the editor ends at a signal, the question whether to write over it "
                     "unanswered",
                     qPrintable(fileName));
            return false;
        }
        return writeOver;
    });
    presetManager.setFileGuard(&changeCheck);
    presetManager.setSeedingProblem(seedingProblem);
    presetManager.start(frontPanel);
    portManager.start();

    // The firmware goes out only through the device's open output port; the dialog hears whether it did.
    firmwareManager.setDeviceOutput(&deviceOut);
    firmwareDialog.setupWindowForm(this);
    firmwareDialog.setupWindowConnections(&firmwareManager);

    // A window manager places the window only as it maps it: a box shown before then is centred over the
    // window's unplaced position, away from where the window comes up.
    new FirstExpose(this, [this] {
        fileProblemsShown = true;
        const QStringList pending = std::exchange(pendingFileProblems, {});
        for (const QString& message : pending)
            slotFileProblem(message);
    });
}

MainWindow::~MainWindow() = default;

void MainWindow::setupMenus()
{
    aboutAction = new QAction(tr("&About"), this);
    aboutAction->setStatusTip(tr("Show the application's About box"));
    connect(aboutAction, SIGNAL(triggered()), this, SLOT(slotAbout()));

    helpMenu = menuBar()->addMenu(tr("&Help"));
    helpMenu->addAction(aboutAction);
}

// Said in a box of its own, over the window, and waited for: a save refused at quit is said before the
// editor ends.
void MainWindow::slotFileProblem(QString message)
{
    if (!fileProblemsShown) {
        pendingFileProblems.append(message);
        return;
    }
    QMessageBox::warning(this, tr("Tarsin Editor"), message);
}

void MainWindow::slotAbout()
{
    QMessageBox::about(this, tr("About Application"), tr("Tarsin 1.0"));
}

// A debug listing of the fonts the system offers; nothing of it is shown, so it is not even made unless its
// category is on.
void MainWindow::showFonts()
{
    if (!lcFonts().isDebugEnabled())
        return;
    QTreeWidget fontTree;
    fontTree.setColumnCount(2);
    fontTree.setHeaderLabels(QStringList() << QStringLiteral("Font") << QStringLiteral("Smooth Sizes"));

    const QStringList families = QFontDatabase::families();
    for (const QString& family : families) {
        auto* familyItem = new QTreeWidgetItem(&fontTree);
        familyItem->setText(0, family);
        const QStringList styles = QFontDatabase::styles(family);
        for (const QString& style : styles) {
            auto* styleItem = new QTreeWidgetItem(familyItem);
            styleItem->setText(0, style);
            QStringList sizes;
            const QList<int> smoothSizes = QFontDatabase::smoothSizes(family, style);
            for (int size : smoothSizes)
                sizes << QString::number(size);
            styleItem->setText(1, sizes.join(QLatin1Char(' ')));
            qCDebug(lcFonts, "showFonts[%s][%s]", qPrintable(family), qPrintable(style));
        }
    }
}

void MainWindow::setupFrontPanelFromForm()
{
    QFile file(QStringLiteral(":/resources/uiforms/frontPanel.ui"));
    if (!file.exists() || !file.open(QFile::ReadOnly))
        return;
    QWidget* form = makeFormLoader()->load(&file, this);
    file.close();
    if (!form)
        return;

    frontPanel = findChild<QWidget*>(QStringLiteral("frontPanel"));
    if (!frontPanel) {
        qCritical("unable to find frontPanel!");
        return;
    }
    // The panel's texts are black on its light art, whatever the desktop's text colour: a style sheet's
    // colour holds where a palette would give way to the one the sheet took from the desktop.
    frontPanel->setStyleSheet(QStringLiteral("QWidget { background-color: white; color: black; }"));
    PanelPalette::keep(frontPanel);
    PanelFonts::usePanelPixels(frontPanel);
    // The panel sits in a scroll area, which shows all of it where the screen has room and scrolls where
    // it has not.
    auto* scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("frontPanelScrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setWidget(frontPanel);
    setCentralWidget(scrollArea);
    auto* fit = new WindowFit(this, [this] { return sizeForWholePanel(); });
    fit->apply();
    presetManager.setFrontPanel(frontPanel);
}

// The window size at which the central widget shows the whole panel. A menu bar that lies inside the
// window (as on Linux desktops) takes its height from the window's; sizing the window to the panel alone
// would cut off the panel's bottom strip.
QSize MainWindow::sizeForWholePanel() const
{
    if (!frontPanel)
        return {};
    const QSize panelSize = frontPanel->size();
    int menuHeight = 0;
    auto* bar = qobject_cast<QMenuBar*>(menuWidget());
    if (bar && !bar->isNativeMenuBar())
        menuHeight =
            bar->hasHeightForWidth() ? bar->heightForWidth(panelSize.width()) : bar->sizeHint().height();
    return QSize(panelSize.width(), panelSize.height() + menuHeight);
}

// The "MIDI PARAMETERS" heading is drawn larger and bolder than the form's own font.
void MainWindow::fontDebug()
{
    if (!frontPanel)
        return;
    if (auto* label = frontPanel->findChild<QLabel*>(QStringLiteral("labelMidiParams"))) {
        // In the panel's pixels, as the forms' own fonts.
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(14);
        font.setWeight(QFont::Bold);
        label->setFont(font);
    }
}

// Compiles the used setlist positions and the input settings into the standalone image and uploads it.
void MainWindow::slotUpdateStandalone()
{
    const QList<QString> setlist = setlistWindow.getSetListReslotted();
    TreeItem* root = presetManager.presetRoot();
    if (!root)
        return;
    if (!deviceOut.isOpen()) {
        // Said in the window, as the firmware dialog says it: a silent button looks as if it had worked.
        auto* box = new QMessageBox(QMessageBox::Warning, tr("Nothing Sent"),
                                    tr("Nothing was sent: no Tarsin is connected. Connect your Tarsin and "
                                       "try again."),
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    StandaloneImage image(root, setlist);
    deviceManager.updateStandalone(image);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Once the quit has finished, or a signal ends the editor, nothing is asked again.
    if (quitFinished || endingBySignal || (mayQuit() && finishQuit(true)))
        event->accept();
    else
        event->ignore();
}

bool MainWindow::mayQuit()
{
    if (!presetManager.sceneModified())
        return true;
    QMessageBox question(QMessageBox::Question, tr("Unsaved Changes"),
                         tr("The scene \"%1\" has unsaved changes.").arg(presetManager.selectedSceneEntry()),
                         QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    question.setInformativeText(tr("Save them into its slot before quitting?"));
    // Fixed texts with their keys, whatever the desktop theme calls these buttons.
    question.button(QMessageBox::Save)->setText(tr("&Save"));
    question.button(QMessageBox::Discard)->setText(tr("&Discard"));
    question.button(QMessageBox::Cancel)->setText(tr("&Cancel"));
    question.setDefaultButton(QMessageBox::Save);
    question.setEscapeButton(QMessageBox::Cancel);
    switch (question.exec()) {
    case QMessageBox::Save:
        // A refused save has told the user why (the file-problem box); the editor stays open with the edits.
        return presetManager.saveSceneIntoItsSlot();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

bool MainWindow::finishQuit(bool mayAsk)
{
    if (quitFinished)
        return true;
    deviceManager.appQuitting();
    QString problem;
    mayAskAboutFiles = mayAsk;
    const bool saved = presetManager.saveAtQuit(&problem);
    mayAskAboutFiles = true;
    // A signal came while this quit asked: the quit without questions follows once the event loops are
    // left (slotAboutToQuit), with the tree as the unanswered write left it.
    if (!saved && mayAsk && endingBySignal)
        return false;
    if (!saved) {
        if (mayAsk && !askQuitWithoutSaving(problem))
            return false;
        if (!mayAsk)
            qCritical("%s", qPrintable(problem));
    }
    quitFinished = true;
    return true;
}

// The write the quit could not make, said over the window, which stays until the user chooses.
bool MainWindow::askQuitWithoutSaving(const QString& problem)
{
    QMessageBox box(QMessageBox::Warning, tr("Presets Not Saved"), problem, QMessageBox::NoButton, this);
    box.setInformativeText(tr("Quit without saving, or stay and quit again once the file can be written?"));
    QPushButton* quit = box.addButton(tr("&Quit Without Saving"), QMessageBox::DestructiveRole);
    QPushButton* stay = box.addButton(tr("&Stay"), QMessageBox::RejectRole);
    box.setDefaultButton(stay);
    box.setEscapeButton(stay);
    box.exec();
    return box.clickedButton() == quit;
}

// A quit that did not come through a close of the window (the application was told to quit) ends here as
// one that did; after a close, the commands and the write are done already.
void MainWindow::slotAboutToQuit()
{
    finishQuit(false);
    qCDebug(lcEditor, "about to quit");
}

void MainWindow::slotEndBySignal(int signalNumber)
{
    if (endingBySignal)
        return;
    endingBySignal = true;
    qWarning("signal %d (%s): the editor ends as a close of its window does", signalNumber,
             strsignal(signalNumber));
    if (presetManager.sceneModified())
        qWarning("the unsaved changes of the scene \"%s\" are dropped: no one can be asked at a signal",
                 qPrintable(presetManager.selectedSceneEntry()));
    // A write that waits for its answer is still at work below this call, in its question's event loop:
    // the quit's write would meet it half done. The exit ends that loop, the write gives up unanswered, and
    // the quit's write follows as the event loops are left (slotAboutToQuit).
    if (!presetManager.waitsForAnswer())
        finishQuit(false);
    // Ends every event loop, a box's included; main then destroys the window and releases the lock.
    QCoreApplication::exit(0);
}

bool MainWindow::maySessionEnd(bool interactionAllowed)
{
    if (!interactionAllowed)
        return true;
    // The user is being asked about a file already: the answer comes first.
    if (presetManager.waitsForAnswer())
        return false;
    if (!mayQuit())
        return false;
    if (presetManager.sceneModified())
        presetManager.slotRevert();
    return true;
}

void MainWindow::slotCommitData(QSessionManager& manager)
{
    // allowsInteraction asks the session manager for leave to ask the user, which release gives back.
    const bool interaction = manager.allowsInteraction();
    const bool mayEnd = maySessionEnd(interaction);
    if (interaction)
        manager.release();
    if (!mayEnd)
        manager.cancel();
}
