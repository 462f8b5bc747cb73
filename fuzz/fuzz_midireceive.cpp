// The receive path of a port entry (sysex reassembly, splitting packets into messages) and the ALSA
// translation of bytes into sequencer events, on arbitrary bytes cut into packets.

#include "deviceioentry.h"
#include "midialsaevent.h"
#include "midiportmanager.h"
#include "midivirtualbackend.h"

#include <QCoreApplication>

#include <cstdlib>
#include <memory>

namespace {

// Built once per process through the static in the entry point. It holds one QCoreApplication and
// installs the virtual backend as the MIDI backend. It also opens a port entry on one virtual
// source.
struct Fixture
{
    int argc = 1;
    char name[8] = "fuzz";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    MidiVirtualBackend* midi =
        &static_cast<MidiVirtualBackend&>(MidiBackend::install(std::make_unique<MidiVirtualBackend>()));
    MidiPortManager manager;
    MidiObjectRef source = 0;
    DeviceIOEntry entry;

    Fixture()
    {
        // Silences Qt's logging so the fuzzer's output stays readable.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        manager.start();
        source = midi->addSource(0, QStringLiteral("fuzz"));
        entry.endpoint = source;
        entry.isSource = 1;
        entry.openMidiPort();
        // Each message the entry reports must be 1 to 3 bytes long and start with a status byte
        // below 0xF8; anything else aborts, which the fuzzer records as a crash.
        QObject::connect(&entry, &DeviceIOEntry::sigMidiPacketRx, [](MidiPacket* packet) {
            if (packet->length < 1 || packet->length > 3 || packet->data[0] < 0x80 || packet->data[0] >= 0xF8)
                std::abort();
        });
        // A reassembled sysex must start with F0, end with F7, hold only data bytes between them,
        // and be at most kMaxSysexBytes plus one bytes long.
        QObject::connect(&entry, &DeviceIOEntry::sigSysexRx, [](const QByteArray& sysex) {
            if (sysex.size() < 2 || quint8(sysex.front()) != 0xF0 || quint8(sysex.back()) != 0xF7 ||
                sysex.size() > DeviceIOEntry::kMaxSysexBytes + 1)
                std::abort();
            for (int i = 1; i < sysex.size() - 1; ++i) {
                if (quint8(sysex.at(i)) >= 0x80)
                    std::abort();
            }
        });
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture fixture;
    if (size == 0)
        return 0;
    // The first byte cuts the rest into packets.
    const int cut = 1 + data[0] % 64;
    QList<QByteArray> packets;
    for (size_t at = 1; at < size; at += size_t(cut))
        packets.append(
            QByteArray(reinterpret_cast<const char*>(data + at), int(qMin(size - at, size_t(cut)))));
    for (const QByteArray& packet : std::as_const(packets))
        fixture.midi->inject(fixture.source, {packet});
    QCoreApplication::processEvents();

    // The same bytes go through the ALSA translation, with the first byte choosing a chunk size
    // from 1 to 300; every event produced must translate back to bytes.
    const QVector<snd_seq_event_t> events = alsaEventsFromBytes(data, int(size), 1 + data[0] % 300);
    for (const snd_seq_event_t& event : events) {
        if (alsaEventToBytes(event).isEmpty())
            std::abort();
    }
    return 0;
}
