/*
 * Acts as the device's side of the editor conversation. receive() decodes each sysex message from
 * the device port and records exactly one SimEvent for each non-empty message. That event is a
 * firmware query, answered with a status reply when enabled; a single command packet checked by
 * handleCommand; a firmware image led by a status packet, which updates the reported firmware and
 * emits sigRestart; or a rejection with its reason. Expander messages are recorded as they arrive.
 * Sensor scripts parsed by parseScript are queued by playScript, and a single-shot timer sends
 * them one step at a time as control changes.
 */
#include "simulateddevice.h"

#include "simsysexcodec.h"

#include <QTimer>

namespace {

constexpr quint16 kTypeQuery = 0;
constexpr quint16 kTypeStatus = 5;
constexpr quint16 kTypeBlockHeader = 6;
constexpr quint16 kTypeBlockData = 7;
constexpr quint16 kTypeCommand = 9;

constexpr int kCommandImage = 0;
constexpr int kCommandSettings = 2;
constexpr int kCommandStandalone = 3;
constexpr int kCommandTether = 4;
constexpr int kCommandNavTether = 8;

constexpr int kRecordSize = 7;

} // namespace

SimulatedDevice::SimulatedDevice(QObject* parent) : QObject(parent), m_scriptTimer(new QTimer(this))
{
    m_scriptTimer->setSingleShot(true);
    // Each timeout plays one step and re-arms the timer for the next step.
    connect(m_scriptTimer, &QTimer::timeout, this, &SimulatedDevice::playNextStep);
}

void SimulatedDevice::setFirmware(int build, bool intact, const QString& version)
{
    m_build = build;
    m_intact = intact;
    m_version = version;
}

int SimulatedDevice::sensorController(int key, bool bottom)
{
    // Each key has two controllers, top then bottom: key 1 top is 40, key 1 bottom is 41, and key
    // 13 bottom is 65.
    return 40 + 2 * (key - 1) + (bottom ? 1 : 0);
}

bool SimulatedDevice::parseScript(const QString& text, QList<SensorStep>& steps, QString* error)
{
    steps.clear();
    // Line numbers in errors start at 1 and also count blank and comment lines.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        SensorStep step;
        bool okDelay = false;
        bool okKey = false;
        bool okValue = false;
        // A line must be exactly four words, such as "250 3 bottom 100"; any other count leaves
        // the ok flags false.
        if (words.size() == 4) {
            step.delayMs = words.at(0).toInt(&okDelay);
            step.key = words.at(1).toInt(&okKey);
            step.bottom = words.at(2) == QLatin1String("bottom");
            step.value = words.at(3).toInt(&okValue);
        }
        const bool sensorOk = words.size() == 4 &&
                              (words.at(2) == QLatin1String("top") || words.at(2) == QLatin1String("bottom"));
        if (!okDelay || step.delayMs < 0 || !okKey || step.key < 1 || step.key > 13 || !sensorOk ||
            !okValue || step.value < 0 || step.value > 127) {
            if (error)
                *error = QStringLiteral(
                             "script line %1: expected \"<delay-ms> <key 1-13> top|bottom <value 0-127>\", "
                             "got \"%2\"")
                             .arg(i + 1)
                             .arg(line);
            // One bad line rejects the whole script and leaves steps empty.
            steps.clear();
            return false;
        }
        steps.append(step);
    }
    return true;
}

void SimulatedDevice::receive(const QByteArray& message)
{
    if (message.isEmpty())
        return;
    // Every non-empty message is reported before any check runs.
    emit sigReceived(message);
    if (quint8(message.at(0)) != 0xF0) {
        reject(message, QStringLiteral("short message on the device port"));
        return;
    }

    const SimMessage decoded = SimSysexCodec::decode(message);
    if (!decoded.error.isEmpty()) {
        reject(message, decoded.error);
        return;
    }
    if (decoded.packets.isEmpty()) {
        reject(message, QStringLiteral("no packet"));
        return;
    }

    const SimPacket& first = decoded.packets.first();
    // A query is exactly one type-0 packet carrying only its preamble.
    if (first.type == kTypeQuery && decoded.packets.size() == 1 && first.segments.isEmpty()) {
        SimEvent event;
        event.kind = SimEvent::FirmwareQuery;
        record(event);
        // Answers only when m_answersQuery is set. The reply uses the current firmware, which an
        // accepted firmware image replaces.
        if (m_answersQuery)
            emit sigSend(SimSysexCodec::statusReply(m_build, m_intact, m_version));
        return;
    }
    // Several packets led by a command packet fall through to the rejection at the end.
    if (first.type == kTypeCommand && decoded.packets.size() == 1) {
        handleCommand(message, first.segments);
        return;
    }
    if (first.type == kTypeStatus) {
        for (const SimPacket& p : decoded.packets) {
            // Only status, block-header and block-data packets may follow the leading status
            // packet.
            if (p.type != kTypeStatus && p.type != kTypeBlockHeader && p.type != kTypeBlockData) {
                reject(message, QStringLiteral("firmware image holds a packet of type %1").arg(p.type));
                return;
            }
        }
        handleFirmware(message, decoded);
        return;
    }
    reject(
        message,
        QStringLiteral("unexpected packet type %1 (%2 packets)").arg(first.type).arg(decoded.packets.size()));
}

void SimulatedDevice::receiveExpander(const QByteArray& message)
{
    SimEvent event;
    event.kind = SimEvent::ExpanderMidi;
    event.bytes = message;
    record(event);
}

void SimulatedDevice::handleCommand(const QByteArray& message, const QList<QByteArray>& segments)
{
    if (segments.isEmpty() || segments.first().size() != kRecordSize) {
        reject(message, QStringLiteral("command packet without a 7-byte record"));
        return;
    }
    SimEvent event;
    event.record = segments.first();
    // The command number is big-endian in record bytes 0 and 1; bytes 4 and 6 are not read.
    const int command = (quint8(event.record.at(0)) << 8) | quint8(event.record.at(1));
    event.state = quint8(event.record.at(2));
    event.save = quint8(event.record.at(3));
    event.count = quint8(event.record.at(5));
    // Every segment after the record is the command's data.
    const QList<QByteArray> data = segments.mid(1);

    switch (command) {
    case kCommandStandalone:
    case kCommandTether:
    case kCommandNavTether:
        if (!data.isEmpty()) {
            reject(message, QStringLiteral("command %1 carries data").arg(command));
            return;
        }
        event.kind = command == kCommandStandalone ? SimEvent::Standalone
                     : command == kCommandTether   ? SimEvent::Tether
                                                   : SimEvent::NavTether;
        break;
    case kCommandImage:
        // An image with no scene records is accepted, but one scene of the wrong size rejects the
        // whole upload.
        for (const QByteArray& scene : data) {
            if (scene.size() != kSceneRecordSize) {
                reject(message, QStringLiteral("scene record of %1 bytes").arg(scene.size()));
                return;
            }
        }
        event.kind = SimEvent::Image;
        event.scenes = data;
        break;
    case kCommandSettings:
        if (data.size() != 1 || data.first().size() != kSettingsSize) {
            reject(message, QStringLiteral("settings upload without one 15-byte block"));
            return;
        }
        event.kind = SimEvent::Settings;
        event.settings = data.first();
        break;
    default:
        reject(message, QStringLiteral("unknown command %1").arg(command));
        return;
    }
    record(event);
}

void SimulatedDevice::handleFirmware(const QByteArray& message, const SimMessage& decoded)
{
    const QList<QByteArray>& status = decoded.packets.first().segments;
    // decode has already turned any damaged packet into a rejection, so only the status payload's
    // size is checked here; 12 bytes hold its fixed fields.
    if (status.isEmpty() || status.first().size() < 12) {
        reject(message, QStringLiteral("firmware image without a status"));
        return;
    }
    const QByteArray& payload = status.first();
    SimEvent event;
    event.kind = SimEvent::Firmware;
    event.packets = decoded.packets.size();
    event.bytes = message;
    // Reads the layout that statusPayload writes: build big-endian in bytes 2 and 3, "GG" in bytes
    // 8 and 9 when intact, and version text from byte 12 up to its NUL or the end.
    event.build = (quint8(payload.at(2)) << 8) | quint8(payload.at(3));
    event.intact = payload.at(8) == 'G' && payload.at(9) == 'G';
    const QByteArray text = payload.mid(12);
    const int end = text.indexOf('\0');
    event.version = QString::fromLatin1(end < 0 ? text : text.left(end));
    record(event);

    // Like the device after a successful update: it restarts and reports the new firmware at the next query.
    setFirmware(event.build, event.intact, event.version);
    emit sigRestart();
}

void SimulatedDevice::sendSensor(int key, bool bottom, int value)
{
    // Control change on MIDI channel 1; the value keeps only its low 7 bits, so 200 is sent as 72.
    const char cc[3] = {'\xB0', char(sensorController(key, bottom)), char(value & 0x7F)};
    emit sigSend(QByteArray(cc, 3));
}

void SimulatedDevice::playScript(const QList<SimulatedDevice::SensorStep>& steps)
{
    // Checked before appending: while a script is running its timer is kept, and the new steps
    // queue behind it.
    const bool idle = m_script.isEmpty();
    m_script += steps;
    if (m_script.isEmpty()) {
        // With nothing queued and nothing added, the script finishes at once.
        emit sigScriptFinished();
        return;
    }
    if (idle)
        m_scriptTimer->start(m_script.first().delayMs);
}

void SimulatedDevice::playNextStep()
{
    if (m_script.isEmpty())
        return;
    const SensorStep step = m_script.takeFirst();
    sendSensor(step.key, step.bottom, step.value);
    // Each delay is counted from the previous step, so steps of 100 and 50 ms are sent about 100
    // and 150 ms after the start.
    if (m_script.isEmpty())
        emit sigScriptFinished();
    else
        m_scriptTimer->start(m_script.first().delayMs);
}

void SimulatedDevice::record(SimEvent event)
{
    m_events.append(event);
    // The signal carries the copy stored in m_events.
    emit sigEvent(m_events.last());
}

void SimulatedDevice::reject(const QByteArray& message, const QString& reason)
{
    SimEvent event;
    event.kind = SimEvent::Rejected;
    event.bytes = message;
    event.reason = reason;
    record(event);
}
