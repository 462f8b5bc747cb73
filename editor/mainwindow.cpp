#include "mainwindow.h"

#include "panelpalette.h"
#include "standaloneimage.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QUiLoader>

#include <utility>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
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
    presetManager.start(frontPanel);
    portManager.start();

    // The firmware goes out only through the device's open output port; the dialog hears whether it did.
    firmwareManager.setDeviceOutput(&deviceOut);
    firmwareDialog.setupWindowForm(this);
    firmwareDialog.setupWindowConnections(&firmwareManager);

    QTimer::singleShot(0, this, [this] {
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

// A debug listing of the fonts the system offers; nothing of it is shown.
void MainWindow::showFonts()
{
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
            qDebug("showFonts[%s][%s]", qPrintable(family), qPrintable(style));
        }
    }
}

void MainWindow::setupFrontPanelFromForm()
{
    QUiLoader loader;
    QFile file(QStringLiteral(":/resources/uiforms/frontPanel.ui"));
    if (!file.exists() || !file.open(QFile::ReadOnly))
        return;
    QWidget* form = loader.load(&file, this);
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
    const QSize panelSize = frontPanel->size();
    setCentralWidget(frontPanel);
    fitToCentralWidget(panelSize);
    presetManager.setFrontPanel(frontPanel);
}

// The window takes the size at which its central widget gets exactly `panelSize`. A menu bar that lies
// inside the window (as on Linux desktops) takes its height from the window's; sizing the window to the panel
// alone would cut off the panel's bottom strip.
void MainWindow::fitToCentralWidget(const QSize& panelSize)
{
    int menuHeight = 0;
    auto* bar = qobject_cast<QMenuBar*>(menuWidget());
    if (bar && !bar->isNativeMenuBar())
        menuHeight =
            bar->hasHeightForWidth() ? bar->heightForWidth(panelSize.width()) : bar->sizeHint().height();
    resize(panelSize.width(), panelSize.height() + menuHeight);
}

// The "MIDI PARAMETERS" heading is drawn larger and bolder than the form's own font.
void MainWindow::fontDebug()
{
    if (!frontPanel)
        return;
    if (auto* label = frontPanel->findChild<QLabel*>(QStringLiteral("labelMidiParams")))
        label->setFont(QFont(QStringLiteral("Arial"), 14, QFont::Bold));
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
    if (mayQuit())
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
        if (presetManager.saveSceneIntoItsSlot())
            return true;
        QMessageBox::warning(this, tr("Not Saved"),
                             tr("The scene could not be saved, so the editor stays open."));
        return false;
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

void MainWindow::slotAboutToQuit()
{
    deviceManager.appQuitting();
    presetManager.slotSave();
    qDebug("about to quit");
}
