#pragma once

// The real editor in a real X window beside the simulated device, on a JACK server of the test's own, and
// what reads the window: the front panel's map (where to click) and the drawn panel (what a label shows).
// What the roads of the server's and the graph's events share:
//
//   JackEditorRoad m_road{{"Tarsin", "None", "Server stopped"}};    // the DEVICE field's possible texts
//   void initTestCase() { m_road.initTestCase("... cannot run here"); }
//   void cleanup() { m_road.endEditor(); }

#include "drawnpanel.h"
#include "editorprocess.h"
#include "jackserver.h"
#include "simprocess.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include <memory>

class JackEditorRoad
{
public:
    explicit JackEditorRoad(QStringList deviceTexts) : deviceTexts_(std::move(deviceTexts)) {}

    // Skips the whole test, saying `whyNot`, when jackd is not installed. The map adds the widget plug-in's
    // folder, which the drawn panel's form loader needs.
    void initTestCase(const char* whyNot)
    {
        if (!JackServer::installed())
            QSKIP(whyNot);
        map = std::make_unique<FrontPanelMap>();
        panel = std::make_unique<DrawnPanel>();
        QVERIFY(panel->isValid());
    }

    // The editor leaves the server as a client before the server goes; the device goes with it.
    void endEditor()
    {
        if (editor.isRunning()) {
            if (const WId window = editor.mainWindow(5000))
                editor.close(window);
            editor.waitForFinished();
        }
        sim.stop();
    }

    QString log() { return editor.lines().join(QLatin1Char('\n')); }
    // The port lists' and the device link's lines since `from`: what a failure needs.
    QString logSince(int from)
    {
        static const QRegularExpression link(QStringLiteral(
            "JACK|list count|openPort\\[|connected|SendSysex|slotSysexTxIO|MIDI server|MIDI graph"));
        return editor.lines().mid(from).filter(link).join(QLatin1Char('\n'));
    }
    // What the DEVICE field shows in `window`, among the texts this road expects there.
    QString deviceField(WId window)
    {
        return panel->labelShown(editor, window, QStringLiteral("fpDeviceMenuSelection"), deviceTexts_);
    }

    JackServer server;
    SimProcess sim;
    EditorProcess editor;
    std::unique_ptr<FrontPanelMap> map;
    std::unique_ptr<DrawnPanel> panel;

private:
    QStringList deviceTexts_;
};
