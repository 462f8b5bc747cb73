/*
 * Bridges a SimulatedDevice to JACK MIDI across two threads. JACK's process callback copies
 * incoming events from the two input ports into m_fromJack, tagged by port, and copies queued
 * replies from m_toJack into the device output port. A 1 ms timer on the main thread drains
 * m_fromJack, joins sysex fragments and hands whole messages to the device. The device's sigSend
 * feeds m_toJack through send(), so each ring has one writing thread and one reading thread.
 * start() must succeed before anything flows; stop() releases the client and both rings.
 */
#include "simjackports.h"

#include "simulateddevice.h"

#include <QTimer>

#include <jack/midiport.h>

#include <cstring>

namespace {

// Each direction's ring holds 1 MiB; a record that would not fit is refused whole by ringWrite.
constexpr size_t kRingSize = 1 << 20;
constexpr quint8 kTagDevice = 0;
constexpr quint8 kTagExpander = 1;

// Ring records: one tag byte, a 32-bit length, the bytes.
bool ringWrite(jack_ringbuffer_t* ring, quint8 tag, const void* data, quint32 length)
{
    // The whole record must fit before anything is written, so the reader never meets half a
    // record; a 3-byte control change takes 1 + 4 + 3 = 8 bytes.
    if (jack_ringbuffer_write_space(ring) < sizeof(tag) + sizeof(length) + length)
        return false;
    jack_ringbuffer_write(ring, reinterpret_cast<const char*>(&tag), sizeof(tag));
    // The length goes in host byte order, which is fine because only this process reads it back.
    jack_ringbuffer_write(ring, reinterpret_cast<const char*>(&length), sizeof(length));
    jack_ringbuffer_write(ring, static_cast<const char*>(data), length);
    return true;
}

// Peeks the 5-byte header without consuming it and returns true only once the whole record is
// readable, so the caller may still leave the record where it is.
bool ringPeekHeader(jack_ringbuffer_t* ring, quint8& tag, quint32& length)
{
    char header[sizeof(quint8) + sizeof(quint32)];
    if (jack_ringbuffer_peek(ring, header, sizeof(header)) < sizeof(header))
        return false;
    tag = quint8(header[0]);
    std::memcpy(&length, header + 1, sizeof(length));
    return jack_ringbuffer_read_space(ring) >= sizeof(header) + length;
}

} // namespace

const char* const SimJackPorts::kDeviceOut = "Tarsin Port 1 Out";
const char* const SimJackPorts::kDeviceIn = "Tarsin Port 1 In";
const char* const SimJackPorts::kExpanderOut = "Tarsin Port 2 Out";
const char* const SimJackPorts::kExpanderIn = "Tarsin Port 2 In";

SimJackPorts::SimJackPorts(SimulatedDevice* device, QObject* parent)
    : QObject(parent), m_device(device), m_pollTimer(new QTimer(this))
{
    // While started, the input ring is drained every millisecond on the main thread.
    m_pollTimer->setInterval(1);
    connect(m_pollTimer, &QTimer::timeout, this, &SimJackPorts::poll);
    // Replies the device emits while it handles a message are queued here and go out in a later
    // JACK period.
    connect(m_device, &SimulatedDevice::sigSend, this, &SimJackPorts::send);
}

SimJackPorts::~SimJackPorts()
{
    stop();
}

bool SimJackPorts::start(const QString& clientName, QString* error, bool* nameTaken)
{
    jack_status_t status{};
    // The options make the open fail instead of starting a server, and fail instead of taking a
    // changed name when this one is in use.
    m_client = jack_client_open(clientName.toUtf8().constData(),
                                jack_options_t(JackNoStartServer | JackUseExactName), &status);
    if (!m_client) {
        if (nameTaken)
            *nameTaken = (status & JackNameNotUnique) != 0;
        if (error)
            *error = (status & JackNameNotUnique)
                         ? QStringLiteral("a JACK client named \"%1\" is already running").arg(clientName)
                         : QStringLiteral("no JACK server answers (status 0x%1)").arg(int(status), 0, 16);
        return false;
    }
    m_fromJack = jack_ringbuffer_create(kRingSize);
    m_toJack = jack_ringbuffer_create(kRingSize);
    const char* type = JACK_DEFAULT_MIDI_TYPE;
    m_deviceOut = jack_port_register(m_client, kDeviceOut, type, JackPortIsOutput, 0);
    m_deviceIn = jack_port_register(m_client, kDeviceIn, type, JackPortIsInput, 0);
    m_expanderOut = jack_port_register(m_client, kExpanderOut, type, JackPortIsOutput, 0);
    m_expanderIn = jack_port_register(m_client, kExpanderIn, type, JackPortIsInput, 0);
    if (!m_deviceOut || !m_deviceIn || !m_expanderOut || !m_expanderIn) {
        if (error)
            *error = QStringLiteral("could not register the ports");
        // stop() closes the client and frees both rings created above, leaving the object ready
        // for another start().
        stop();
        return false;
    }
    jack_set_process_callback(m_client, &SimJackPorts::processCallback, this);
    jack_on_shutdown(m_client, &SimJackPorts::shutdownCallback, this);
    if (jack_activate(m_client) != 0) {
        if (error)
            *error = QStringLiteral("could not activate the client");
        stop();
        return false;
    }
    m_pollTimer->start();
    return true;
}

void SimJackPorts::stop()
{
    m_pollTimer->stop();
    if (m_client) {
        // Once the shutdown callback has fired, the client is only forgotten, not closed.
        if (!m_serverGone)
            jack_client_close(m_client);
        m_client = nullptr;
    }
    if (m_fromJack)
        jack_ringbuffer_free(m_fromJack);
    if (m_toJack)
        jack_ringbuffer_free(m_toJack);
    m_fromJack = m_toJack = nullptr;
    m_deviceOut = m_deviceIn = m_expanderOut = m_expanderIn = nullptr;
}

void SimJackPorts::send(const QByteArray& message)
{
    // Before start() or after stop() there is no ring and the message is dropped without a
    // warning.
    if (m_toJack && !ringWrite(m_toJack, kTagDevice, message.constData(), quint32(message.size())))
        qWarning("tarsin-sim: output ring full, %d bytes dropped", int(message.size()));
}

int SimJackPorts::processCallback(jack_nframes_t frames, void* arg)
{
    return static_cast<SimJackPorts*>(arg)->process(frames);
}

void SimJackPorts::shutdownCallback(void* arg)
{
    // Runs on a JACK thread; poll() picks up the flag on the main thread.
    static_cast<SimJackPorts*>(arg)->m_serverGone = true;
}

int SimJackPorts::process(jack_nframes_t frames)
{
    // Both inputs feed the one ring, tagged by port, so poll() can route them apart.
    readInput(m_deviceIn, kTagDevice, frames);
    readInput(m_expanderIn, kTagExpander, frames);

    void* out = jack_port_get_buffer(m_deviceOut, frames);
    // Output MIDI buffers are cleared every period. The expander output is cleared and never
    // written, and every queued message goes to the device output whatever its tag.
    jack_midi_clear_buffer(out);
    jack_midi_clear_buffer(jack_port_get_buffer(m_expanderOut, frames));

    // Whole messages only: the device's replies are far below JACK's event limit. A message that does not
    // fit into this period waits for the next one.
    quint8 tag = 0;
    quint32 length = 0;
    while (ringPeekHeader(m_toJack, tag, length)) {
        if (length > jack_midi_max_event_size(out))
            break;
        // Every event is placed at frame 0 of the period; when no slot can be reserved the record
        // stays in the ring for a later period.
        jack_midi_data_t* slot = jack_midi_event_reserve(out, 0, length);
        if (!slot)
            break;
        // The header is consumed only now, after a slot exists for the body.
        jack_ringbuffer_read_advance(m_toJack, sizeof(tag) + sizeof(length));
        jack_ringbuffer_read(m_toJack, reinterpret_cast<char*>(slot), length);
    }
    return 0;
}

void SimJackPorts::readInput(jack_port_t* port, quint8 tag, jack_nframes_t frames)
{
    void* buffer = jack_port_get_buffer(port, frames);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        // An event whose record does not fit in the ring is not passed on, and no warning is
        // given.
        if (jack_midi_event_get(&event, buffer, i) == 0)
            ringWrite(m_fromJack, tag, event.buffer, quint32(event.size));
    }
}

void SimJackPorts::poll()
{
    // Stopping the timer makes sigServerGone fire only once.
    if (m_serverGone) {
        m_pollTimer->stop();
        emit sigServerGone();
        return;
    }
    quint8 tag = 0;
    quint32 length = 0;
    while (ringPeekHeader(m_fromJack, tag, length)) {
        QByteArray event(int(length), Qt::Uninitialized);
        jack_ringbuffer_read_advance(m_fromJack, sizeof(tag) + sizeof(length));
        jack_ringbuffer_read(m_fromJack, event.data(), length);
        deliver(tag, event);
    }
}

void SimJackPorts::deliver(quint8 tag, const QByteArray& event)
{
    if (event.isEmpty())
        return;
    const quint8 first = quint8(event.at(0));
    if (first >= 0xF8)
        return; // real-time bytes neither start nor end a message
    // State is kept per tag, so fragments arriving on the two ports never mix.
    QByteArray& sysex = m_sysex[tag];
    bool& inSysex = m_inSysex[tag];
    if (first == 0xF0) {
        // A new F0 discards any unfinished sysex on that port.
        sysex.clear();
        inSysex = true;
    }
    // Outside a sysex, short messages go straight to the device.
    if (!inSysex) {
        if (tag == kTagDevice)
            m_device->receive(event);
        else
            m_device->receiveExpander(event);
        return;
    }
    // Large messages come as fragments: the first with F0, the last with F7.
    sysex.append(event);
    // Example: events "F0 00 01" and "02 F7" become the single message F0 00 01 02 F7, while an
    // event that does not end in F7 keeps the assembly open.
    if (quint8(event.back()) != 0xF7)
        return;
    inSysex = false;
    // The message is copied out and the buffer cleared before the device handles it.
    const QByteArray message = sysex;
    sysex.clear();
    if (tag == kTagDevice)
        m_device->receive(message);
    else
        m_device->receiveExpander(message);
}
