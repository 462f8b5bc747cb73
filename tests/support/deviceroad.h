#pragma once

// What the roads with the simulated device plugged in share, whatever sound server carries them: the
// device, the editor and its main window, and the start that waits for the firmware query's answer. A
// suite derives from it beside QObject and calls endRoad() from its cleanup().

#include "editorprocess.h"
#include "presetfiles.h"
#include "simprocess.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

class DeviceRoad
{
protected:
    // The editor took the device's answer to its firmware query as a good build.
    static inline const QRegularExpression kFirmwareStatus{
        QStringLiteral("^FWupdateManager buildNum\\[22\\] status\\[Good\\]")};
    static inline const QRegularExpression kConnected{QStringLiteral("^device manager is connected$")};

    // Plugs the device in, starts the editor, and waits until it has shown its main window; `started`, when
    // given, is a log line the editor must write before the device is asked for its firmware. `simArguments`
    // go to tarsin-sim ("--raw": it prints every message its device port receives).
    void plugInAndStart(const QRegularExpression& started = {}, const QStringList& simArguments = {})
    {
        m_sim = std::make_unique<SimProcess>();
        QString error;
        QVERIFY2(m_sim->start(simArguments, &error), qPrintable(error));
        m_editor = std::make_unique<EditorProcess>();
        QVERIFY2(m_editor->start(), qPrintable(m_editor->error()));
        m_main = m_editor->mainWindow();
        QVERIFY2(m_main, qPrintable(log()));
        m_origin = m_editor->frontPanelOrigin(m_main);
        if (!started.pattern().isEmpty())
            QVERIFY2(waitForLine(started) >= 0, qPrintable(log()));
    }

    // As plugInAndStart(), then waits until the editor has heard the device's answer to its firmware query
    // (the first query leaves a few seconds after the device's port opened).
    void startWithDevice(const QRegularExpression& started = {}, const QStringList& simArguments = {})
    {
        plugInAndStart(started, simArguments);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(m_sim->nextLineOf(QStringLiteral("firmware-query"), 30000),
                 QStringLiteral("firmware-query"));
        QVERIFY2(waitForLine(kFirmwareStatus) >= 0, qPrintable(log()));
    }

    // Picks slot 3 in the scene menu, types 5 into voice A's transposition, and saves the scene through the
    // save dialog into the slot it proposes, its own: the preset file changes in that one value. Leaves the
    // screenshots `shot` and `shot`-dialog.
    void editSlot3AndSaveIntoIt(const QString& shot)
    {
        const QByteArray before = PresetFiles::read(m_editor->presetFile());

        // The scene menu lists the scenes by slot number: 1, 2, 3, ...
        const int shown = int(m_editor->windows().size());
        QVERIFY(m_editor->openMenu(m_main, onPanel(QStringLiteral("fpSceneMenu"))));
        QVERIFY(m_editor->key({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                               QStringLiteral("Return")}));
        // The menu holds the pointer until the editor has taken the Return and closed it: a click sent
        // before then goes to the menu and is lost with it, and the digit typed next reaches no field.
        QVERIFY2(QTest::qWaitFor([&] { return m_editor->windows().size() <= shown; }, 30000),
                 qPrintable(log()));
        // The first digit typed into a clicked number field replaces its value; Return takes it.
        const int from = m_editor->lineCount();
        QVERIFY(m_editor->click(m_main, onPanel(QStringLiteral("voiceSettingsA/transpNumEdit"))));
        QVERIFY(m_editor->type(QStringLiteral("5")));
        QVERIFY(m_editor->key({QStringLiteral("Return")}));
        // The scene counts as changed.
        const int edited =
            waitForLine(QRegularExpression(QStringLiteral("^slotPadDirty\\[0\\]\\[1\\]$")), from);
        QVERIFY2(edited >= 0, qPrintable(log()));

        QVERIFY(m_editor->click(m_main, onPanel(QStringLiteral("saveButton"))));
        const WId dialog = m_editor->waitForWindowOfSize(EditorWindows::kDialog);
        QVERIFY2(dialog, qPrintable(log()));
        QVERIFY(!m_editor->screenshot(dialog, shot + QStringLiteral("-dialog")).isEmpty());
        QVERIFY(m_editor->click(dialog, EditorWindows::kSaveDialogSave));
        QVERIFY(m_editor->waitUntilGone(dialog));
        // Saved: the scene no longer counts as changed.
        const int saved =
            waitForLine(QRegularExpression(QStringLiteral("^slotPadDirty\\[0\\]\\[0\\]$")), edited);
        QVERIFY2(saved >= 0, qPrintable(log()));

        QByteArray after;
        QVERIFY(QTest::qWaitFor([&] { return (after = PresetFiles::read(m_editor->presetFile())) != before; },
                                15000));
        QCOMPARE(PresetFiles::changes(before, after),
                 QStringList{"pattrstorage/slots/3/Voice_Settings_A::/Transpose: [-12] -> [5]"});
        QVERIFY(!m_editor->screenshot(m_main, shot).isEmpty());
    }

    // Whatever a road left running ends here, the editor first, so that it leaves the sound server as a
    // client should before the next road starts its own.
    void endRoad()
    {
        if (m_editor && m_editor->isRunning()) {
            if (m_main)
                m_editor->close(m_main);
            m_editor->waitForFinished();
        }
        m_editor.reset();
        m_sim.reset();
        m_main = 0;
    }

    QPoint onPanel(const QString& widget) const { return m_origin + m_panel->center(widget); }
    QString log() { return m_editor->lines().join(QLatin1Char('\n')); }
    // The end of the editor's log: what a failure late in a road needs, short enough to be read whole.
    QString logTail(int lines = 60)
    {
        return m_editor->lines().mid(m_editor->lineCount() - lines).join(QLatin1Char('\n'));
    }
    int waitForLine(const QRegularExpression& pattern, int from = 0, int timeoutMs = 30000)
    {
        return m_editor->waitForLine(pattern, timeoutMs, from);
    }

    std::unique_ptr<FrontPanelMap> m_panel;
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<EditorProcess> m_editor;
    WId m_main = 0;
    QPoint m_origin;
};
