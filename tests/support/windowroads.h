#pragma once

// What the window roads of the editor without a device share: the knob turned and the edit typed as a user
// makes them, the save through the dialog, and how a failure shows the log and the changes read from the
// document.

#include "drawnpanel.h"
#include "editorprocess.h"

#include <QRegularExpression>
#include <QStringList>
#include <QtTest>

namespace WindowRoads {

// The editor started with no MIDI at all: these roads are about its files.
inline const QStringList kNoMidi{QStringLiteral("TARSIN_MIDI=none")};
// What editScene() changes in the document.
inline const QStringList kEdit{
    QStringLiteral("pattrstorage/slots/1/Voice_Settings_A::/Transpose: [0] -> [5]")};

inline QString log(EditorProcess& editor)
{
    return editor.lines().join(QLatin1Char('\n'));
}

inline QString shown(const QStringList& lines)
{
    return QLatin1Char('[') + lines.join(QStringLiteral("; ")) + QLatin1Char(']');
}

// The one change a turn of the Global Sensitivity knob upwards makes in the document.
inline bool onlyTheKnobTurnedUp(const QStringList& changes)
{
    static const QRegularExpression turned(
        QStringLiteral("^pattrstorage/Input_Settings/Global_Sensitivity: \\[50\\] -> \\[(\\d+)\\]$"));
    const QRegularExpressionMatch match = turned.match(changes.value(0));
    return changes.size() == 1 && match.hasMatch() && match.captured(1).toInt() > 50;
}

// Drags the Global Sensitivity knob upwards, as a hand turns it up, until the knob shows a value above the
// document's 50.
inline bool turnGlobalSensitivityUp(EditorProcess& editor, WId window, DrawnPanel& drawn)
{
    const QString knob = QStringLiteral("knobGlobSensitivity");
    const QRect area = drawn.area(knob);
    // The panel's first full frame, with the knob at the document's value: a press before it reaches no knob.
    const QImage atRest = drawn.drawnKnob(knob, 50);
    if (!QTest::qWaitFor([&] { return DrawnPanel::seen(editor, window, area) == atRest; }, 60000)) {
        qWarning("the knob does not show the document's value 50");
        return false;
    }
    return editor.dragUntil(window, editor.frontPanelOrigin(window) + area.center(), QPoint(0, -2),
                            [&] { return drawn.knobAtLeast(editor, window, knob) > 50; });
}

// Transposes voice A of the selected scene (slot 1) by 5, as a user types it.
inline bool editScene(EditorProcess& editor, WId window, const FrontPanelMap& panel)
{
    const int from = editor.lineCount();
    return editor.click(window, editor.frontPanelOrigin(window) +
                                    panel.center(QStringLiteral("voiceSettingsA/transpNumEdit"))) &&
           editor.type(QStringLiteral("5")) && editor.key({QStringLiteral("Return")}) &&
           editor.waitForLine(QRegularExpression(QStringLiteral("^slotPadDirty\\[0\\]\\[1\\]$")), 60000,
                              from) >= 0;
}

// Opens the save dialog with the save button and saves what it proposes (the scene's slot) with Return;
// returns the dialog, 0 when it did not open.
inline WId saveFromDialog(EditorProcess& editor, WId window, const FrontPanelMap& panel)
{
    if (!editor.click(window, editor.frontPanelOrigin(window) + panel.center(QStringLiteral("saveButton"))))
        return 0;
    const WId dialog = editor.waitForWindowOfSize(EditorWindows::kDialog);
    return dialog && editor.waitForFocus(dialog) && editor.key({QStringLiteral("Return")}) ? dialog : 0;
}

// Closes the main window of an editor that holds unsaved edits and discards them in the question the close
// asks (alt+d); returns the question, 0 when it did not come or could not be answered.
inline WId closeDiscardingEdits(EditorProcess& editor, WId window)
{
    if (!editor.close(window))
        return 0;
    const WId question = editor.waitForWindow(QStringLiteral("Unsaved Changes"));
    return question && editor.waitForFocus(question) && editor.key({QStringLiteral("alt+d")}) ? question : 0;
}

} // namespace WindowRoads
