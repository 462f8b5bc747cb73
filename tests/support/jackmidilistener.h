#pragma once

// A MIDI input of the test's own on the JACK server that JACK_DEFAULT_SERVER names (start a JackServer
// first): it hears what a program sends, beside the port the program sends to. Needs libjack (link
// tarsin_midi, which brings it along).
//
//   JackMidiListener listener;
//   QVERIFY2(listener.open(&error), qPrintable(error));
//   QVERIFY2(listener.listenBeside("tarsin-sim:Tarsin Port 2 In", &error), qPrintable(error));
//   ... QList<QByteArray> heard = listener.take();

#include "jackserver.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <cstdint>

class JackMidiListener
{
public:
    JackMidiListener() = default;
    JackMidiListener(const JackMidiListener&) = delete;
    JackMidiListener& operator=(const JackMidiListener&) = delete;
    ~JackMidiListener() { close(); }

    // A client with one MIDI input port, "<client>:in".
    bool open(QString* error, const QString& clientName = QStringLiteral("test-listener"))
    {
        client_ = JackServer::retrying(
            [&] { return jack_client_open(clientName.toUtf8().constData(), JackNoStartServer, nullptr); });
        if (!client_) {
            *error = QStringLiteral("no JACK client for %1").arg(clientName);
            return false;
        }
        port_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        ring_ = jack_ringbuffer_create(1 << 16);
        jack_set_process_callback(client_, &JackMidiListener::process, this);
        if (!port_ || jack_activate(client_) != 0) {
            *error = QStringLiteral("the JACK listener could not start");
            close();
            return false;
        }
        return true;
    }

    // Connects to every output port that feeds the input port `inputPort` (full JACK name): from then on
    // the listener hears what that port hears.
    bool listenBeside(const QString& inputPort, QString* error)
    {
        jack_port_t* target = jack_port_by_name(client_, inputPort.toUtf8().constData());
        const char** feeders = target ? jack_port_get_all_connections(client_, target) : nullptr;
        if (!feeders) {
            *error = QStringLiteral("nothing feeds %1").arg(inputPort);
            return false;
        }
        bool connected = true;
        for (const char** name = feeders; *name; ++name)
            connected = jack_connect(client_, *name, jack_port_name(port_)) == 0 && connected;
        jack_free(feeders);
        if (!connected)
            *error = QStringLiteral("cannot connect to what feeds %1").arg(inputPort);
        return connected;
    }

    // Whether a connection reached the server's graph: only then does a message sent reach the listener.
    bool isConnected() const { return port_ && jack_port_connected(port_) > 0; }

    // The messages heard since the last call, one per JACK event.
    QList<QByteArray> take()
    {
        QList<QByteArray> heard;
        std::uint32_t size = 0;
        while (ring_ && jack_ringbuffer_read_space(ring_) >= sizeof size) {
            jack_ringbuffer_read(ring_, reinterpret_cast<char*>(&size), sizeof size);
            QByteArray bytes(int(size), '\0');
            jack_ringbuffer_read(ring_, bytes.data(), size);
            heard << bytes;
        }
        return heard;
    }

    void close()
    {
        if (client_) {
            jack_deactivate(client_);
            jack_client_close(client_);
            client_ = nullptr;
        }
        if (ring_) {
            jack_ringbuffer_free(ring_);
            ring_ = nullptr;
        }
        port_ = nullptr;
    }

private:
    // JACK's thread: each event goes into the ring whole, or not at all when the ring is full.
    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<JackMidiListener*>(arg);
        void* buffer = jack_port_get_buffer(self->port_, frames);
        const std::uint32_t count = jack_midi_get_event_count(buffer);
        for (std::uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0)
                continue;
            const std::uint32_t size = std::uint32_t(event.size);
            if (jack_ringbuffer_write_space(self->ring_) < sizeof size + size)
                break;
            jack_ringbuffer_write(self->ring_, reinterpret_cast<const char*>(&size), sizeof size);
            jack_ringbuffer_write(self->ring_, reinterpret_cast<const char*>(event.buffer), size);
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    jack_ringbuffer_t* ring_ = nullptr;
};
