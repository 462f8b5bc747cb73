#pragma once

#include "simevent.h"

#include <QList>
#include <QObject>
#include <QString>

class QTimer;
struct SimMessage;

// The device's side of the protocol, without any transport: feed it what the editor sends, and it
// emits what the device would answer. The in-process binding and the JACK program tarsin-sim carry its
// messages over MIDI.
class SimulatedDevice : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSceneRecordSize = 191;
    static constexpr int kSettingsSize = 15;

    // One scripted sensor change: after `delayMs`, key 1..13 reports `value` on its top or bottom sensor.
    struct SensorStep
    {
        int delayMs = 0;
        int key = 1;
        bool bottom = false;
        int value = 0;
    };

    explicit SimulatedDevice(QObject* parent = nullptr);

    // What the firmware-status reply says.
    void setFirmware(int build, bool intact, const QString& version);
    int build() const { return m_build; }
    bool intact() const { return m_intact; }
    QString version() const { return m_version; }
    // A device that leaves the firmware query unanswered still records it.
    void setAnswersQuery(bool answers) { m_answersQuery = answers; }

    const QList<SimEvent>& events() const { return m_events; }
    void clearEvents() { m_events.clear(); }

    // The control change (channel 1) of one sensor: controllers 40 and 41 are key 1's top and bottom,
    // 64 and 65 key 13's.
    static int sensorController(int key, bool bottom);

    // Parses a script, one step per line: "<delay-ms> <key> top|bottom <value>"; blank lines and lines
    // starting with '#' are skipped. Returns false with a message naming the line on a bad line.
    static bool parseScript(const QString& text, QList<SensorStep>& steps, QString* error);

public slots:
    // One complete message that arrived on the device's own input port (sysex or a short message).
    void receive(const QByteArray& message);
    // One message that arrived on the expander input port.
    void receiveExpander(const QByteArray& message);

    // Sends one sensor change at once.
    void sendSensor(int key, bool bottom, int value);
    // Plays the steps, each after its delay from the one before, after the steps still waiting.
    void playScript(const QList<SimulatedDevice::SensorStep>& steps);

signals:
    // Every message that arrives on the device's own input port, before it is handled.
    void sigReceived(const QByteArray& message);
    // A message for the device's own output port.
    void sigSend(const QByteArray& message);
    // Something arrived; it is also appended to events().
    void sigEvent(const SimEvent& event);
    void sigScriptFinished();
    // A whole firmware image was taken: the device restarts into it, its ports gone for a moment.
    void sigRestart();

private:
    void record(SimEvent event);
    void reject(const QByteArray& message, const QString& reason);
    void handleCommand(const QByteArray& message, const QList<QByteArray>& segments);
    void handleFirmware(const QByteArray& message, const SimMessage& decoded);
    void playNextStep();

    int m_build = 22;
    bool m_intact = true;
    QString m_version = QStringLiteral("1.0");
    bool m_answersQuery = true;
    QList<SimEvent> m_events;
    QList<SensorStep> m_script;
    QTimer* m_scriptTimer;
};
