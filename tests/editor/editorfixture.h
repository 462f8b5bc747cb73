#pragma once

// A small editor for the tests of the setlist window and the front-panel selectors: a data folder of its
// own as working directory, a front panel holding just the widgets these controllers look up (built in
// code, under the forms' object names), and the preset manager, the setlist window and the three
// controllers wired in the main window's order. start() then loads the document and the setlist.

#include "presetincdec.h"
#include "presetmanager.h"
#include "saveindicator.h"
#include "setlistincdec.h"
#include "setlistwindow.h"
#include "uxbutton.h"
#include "uxlabel.h"
#include "uxmenu.h"
#include "uxnumedit.h"
#include "uxregion.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sys/inotify.h>
#include <unistd.h>

// Counts the times a file is written, as the file system reports it: a safe save renames a finished copy
// over the file, or links it in when there was none; a write in place ends with the file closed after
// writing (after its creation, for a new file: one write). The kernel queues these events at once, so the
// count after an operation needs no waiting.
class FileWrites
{
public:
    explicit FileWrites(const QString& path)
        : name(QFileInfo(path).fileName().toLocal8Bit()), fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd >= 0)
            inotify_add_watch(fd, QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO);
    }
    ~FileWrites()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileWrites(const FileWrites&) = delete;
    FileWrites& operator=(const FileWrites&) = delete;

    bool isValid() const { return fd >= 0; }

    // The writes since the last call.
    int take()
    {
        int writes = 0;
        bool created = false;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = ::read(fd, buffer, sizeof buffer);
            if (length <= 0)
                return writes;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (event->len == 0 || name != event->name)
                    continue;
                if (event->mask & IN_CLOSE_WRITE) {
                    if (!created)
                        ++writes;
                    created = false;
                } else {
                    ++writes;
                    created = (event->mask & IN_CREATE) != 0;
                }
            }
        }
    }

private:
    QByteArray name;
    int fd;
};

// Presses a library button the way a user does: a click on its tool button.
inline void clickButton(UxButton* button)
{
    QTest::mouseClick(button->findChild<QToolButton*>(), Qt::LeftButton);
}

// Picks an entry in a library menu the way a user does: a click opens the pop-up, the entry is chosen in
// it with the keyboard. False when the pop-up did not open or does not hold the entry.
inline bool pickInMenu(UxMenu* menu, const QString& entry)
{
    bool picked = false;
    QTimer::singleShot(0, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup)
            return;
        const QList<QAction*> actions = popup->actions();
        for (QAction* action : actions) {
            if (action->text() == entry) {
                popup->setActiveAction(action);
                QTest::keyClick(popup, Qt::Key_Return);
                picked = true;
                return;
            }
        }
        popup->close();
    });
    QTest::mouseClick(menu->findChild<QToolButton*>(), Qt::LeftButton);
    return picked;
}

class EditorFixture
{
public:
    EditorFixture() : previous(QDir::currentPath())
    {
        QDir::setCurrent(dir.path());
        QDir().mkpath(QStringLiteral("presets"));

        sceneLabel = add<UxLabel>(&panel, "fpSceneMenuSelection", QRect(0, 0, 100, 20));
        sceneMenu = menuIn(sceneLabel, "fpSceneMenu");
        setlistLabel = add<UxLabel>(&panel, "fpSetlistMenuSelection", QRect(0, 30, 100, 20));
        setlistMenu = menuIn(setlistLabel, "fpSetlistMenu");
        openButton = addButton("openButton", QRect(0, 60, 37, 18));
        autofillButton = addButton("autofillButton", QRect(40, 60, 37, 18));
        sceneInc = addButton("sceneIncButton", QRect(110, 0, 23, 10));
        sceneDec = addButton("sceneDecButton", QRect(110, 10, 23, 10));
        setlistInc = addButton("setlistIncButton", QRect(110, 30, 23, 10));
        setlistDec = addButton("setlistDecButton", QRect(110, 40, 23, 10));
        sceneBox = add<UxNumEdit>(&panel, "sceneCountNumEdit", QRect(140, 0, 35, 23));
        setlistBox = add<UxNumEdit>(&panel, "setlistCountNumEdit_2", QRect(140, 30, 35, 23));
        sceneBox->setValue(0);
        setlistBox->setValue(0);
        light = add<UxRegion>(&panel, "saveIndicatorRegion", QRect(0, 90, 42, 23));
        light->colorWrite(QColor(255, 0, 11, 0));
        panel.resize(200, 120);
    }
    ~EditorFixture() { QDir::setCurrent(previous); }

    void writeFile(const QString& path, const QByteArray& text)
    {
        QFile f(dir.filePath(path));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QString setlistPath() const { return dir.filePath(QStringLiteral("presets/setlist.json")); }

    // Wires everything as the main window does (the scene menu's own connections included), then starts.
    void start(bool withRows = true)
    {
        QObject::connect(sceneMenu, SIGNAL(menuSelected(QString)), &manager, SLOT(slotSelectScene(QString)));
        QObject::connect(&manager, SIGNAL(sigSceneList(QList<QString>)), sceneMenu,
                         SLOT(menuSetList(QList<QString>)));
        QObject::connect(&manager, SIGNAL(sigSceneSelected(QString)), sceneLabel, SLOT(setText(QString)));
        if (withRows)
            window.setupSetlistWindowForm();
        window.setupSetlistWindowConnections(&panel, &manager);
        saveLight.setupConnections(&panel, &manager);
        presetIncDec.setupConnections(&panel, &manager);
        setlistIncDec.setupConnections(&panel, &manager, &window);
        manager.setFrontPanel(&panel);
        panel.show();
        manager.start(&panel);
    }

    QTemporaryDir dir;
    QString previous;
    QWidget panel;
    UxLabel* sceneLabel = nullptr;
    UxMenu* sceneMenu = nullptr;
    UxMenu* setlistMenu = nullptr;
    UxLabel* setlistLabel = nullptr;
    UxButton* openButton = nullptr;
    UxButton* autofillButton = nullptr;
    UxButton* sceneInc = nullptr;
    UxButton* sceneDec = nullptr;
    UxButton* setlistInc = nullptr;
    UxButton* setlistDec = nullptr;
    UxNumEdit* sceneBox = nullptr;
    UxNumEdit* setlistBox = nullptr;
    UxRegion* light = nullptr;

    PresetManager manager;
    SetlistWindow window;
    SaveIndicator saveLight;
    PresetIncDec presetIncDec;
    SetlistIncDec setlistIncDec;

private:
    template <typename T> static T* add(QWidget* parent, const char* name, const QRect& geometry)
    {
        auto* widget = new T(parent);
        widget->setObjectName(QString::fromLatin1(name));
        widget->setGeometry(geometry);
        return widget;
    }
    UxButton* addButton(const char* name, const QRect& geometry)
    {
        auto* button = add<UxButton>(&panel, name, geometry);
        button->sizeWrite(geometry.size());
        return button;
    }
    static UxMenu* menuIn(UxLabel* label, const char* name)
    {
        auto* menu = add<UxMenu>(label, name, QRect(0, 0, 100, 20));
        menu->menuWrite(true);
        menu->sizeWrite(QSize(100, 20));
        return menu;
    }
};
