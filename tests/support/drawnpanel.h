#pragma once

// The front panel drawn in the test as the editor draws it: the panel's form with the main window's colours
// and fonts. What a part of the running editor's panel shows is told by drawing that part here in each of
// its possible states and comparing pixels. Needs the editor's library and the designer plug-in.

#include "UxKnob.h"
#include "editorprocess.h"
#include "formloader.h"
#include "panelfonts.h"
#include "panelpalette.h"
#include "uxlabel.h"
#include "uxnumedit.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QUiLoader>

#include <memory>

class DrawnPanel
{
public:
    static QImage rgb(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

    DrawnPanel()
    {
        QFile file(QStringLiteral(":/resources/uiforms/frontPanel.ui"));
        if (!file.open(QFile::ReadOnly))
            return;
        panel = makeFormLoader()->load(&file);
        form.reset(panel);
        if (!panel)
            return;
        box = panel->findChild<UxNumEdit*>(QStringLiteral("sceneCountNumEdit"));
        label = panel->findChild<UxLabel*>(QStringLiteral("fpSceneMenuSelection"));
        panel->setStyleSheet(QStringLiteral("QWidget { background-color: white; color: black; }"));
        PanelPalette::keep(panel);
        PanelFonts::usePanelPixels(panel);
        // The box only shows the number; the arrows change it.
        if (box)
            box->setEnabled(false);
    }
    bool isValid() const { return box && label; }

    // The area of a widget of the panel, in panel coordinates; null when there is no such widget.
    QRect area(const QString& name) const
    {
        const QWidget* widget = panel ? panel->findChild<QWidget*>(name) : nullptr;
        return widget ? QRect(widget->mapTo(panel, QPoint(0, 0)), widget->size()) : QRect();
    }
    // That area as the panel draws it at rest, before anything was clicked.
    QImage drawn(const QRect& area) { return rgb(panel->grab(area).toImage()); }
    // The same area of the running editor's panel.
    static QImage seen(EditorProcess& editor, WId mainWindow, const QRect& area)
    {
        return rgb(editor.grab(mainWindow).copy(area.translated(editor.frontPanelOrigin(mainWindow))));
    }

    // The number the running editor's scene number box shows, among 0 to 127; -1 for none of them.
    int numberShown(EditorProcess& editor, WId mainWindow)
    {
        const QRect where = area(QStringLiteral("sceneCountNumEdit"));
        const QImage shown = seen(editor, mainWindow, where);
        for (int number = 0; number <= 127; ++number) {
            box->slotSetInt(number);
            if (drawn(where) == shown)
                return number;
        }
        return -1;
    }
    // Which of the texts the running editor's scene label shows; "(none of them)" otherwise.
    QString sceneShown(EditorProcess& editor, WId mainWindow, const QStringList& texts)
    {
        return labelShown(editor, mainWindow, QStringLiteral("fpSceneMenuSelection"), texts);
    }
    // The same for any label of the panel (the device menu's "fpDeviceMenuSelection").
    QString labelShown(EditorProcess& editor, WId mainWindow, const QString& name, const QStringList& texts)
    {
        UxLabel* shownBy = panel ? panel->findChild<UxLabel*>(name) : nullptr;
        if (!shownBy)
            return QStringLiteral("(no label %1)").arg(name);
        const QRect where = area(name);
        const QImage shown = seen(editor, mainWindow, where);
        for (const QString& text : texts) {
            shownBy->setText(text);
            if (drawn(where) == shown)
                return text;
        }
        return QStringLiteral("(none of them)");
    }

    // The knob of this name as the panel draws it holding `value`; null when there is no such knob.
    QImage drawnKnob(const QString& name, int value)
    {
        auto* knob = panel ? panel->findChild<UxKnob*>(name) : nullptr;
        if (!knob)
            return {};
        knob->slotInt(value);
        return drawn(area(name));
    }
    // The lowest value the running editor's knob of this name may hold, as it shows it: a knob draws a few
    // neighbouring values alike. -1 when it shows none of its range.
    int knobAtLeast(EditorProcess& editor, WId mainWindow, const QString& name)
    {
        auto* knob = panel ? panel->findChild<UxKnob*>(name) : nullptr;
        if (!knob)
            return -1;
        QList<QImage>& pictures = knobPictures[name];
        if (pictures.isEmpty()) {
            for (int value = int(knob->min()); value <= int(knob->max()); ++value)
                pictures << drawnKnob(name, value);
        }
        const int found = int(pictures.indexOf(seen(editor, mainWindow, area(name))));
        return found < 0 ? -1 : int(knob->min()) + found;
    }

private:
    std::unique_ptr<QWidget> form;
    QWidget* panel = nullptr;
    UxNumEdit* box = nullptr;
    UxLabel* label = nullptr;
    QHash<QString, QList<QImage>> knobPictures; // each knob's, from its lowest value up
};
