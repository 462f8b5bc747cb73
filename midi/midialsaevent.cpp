/*
 * Translates between ALSA sequencer events and raw MIDI bytes in both directions, and applies the
 * system's announcements to the endpoint table. Received events go through alsaEventToBytes, which
 * rebuilds the byte form of each event type with bytes(). Outgoing packets are parsed by
 * alsaEventsFromBytes, which keeps running status and hands each complete short message to
 * shortEvent, while sysex bytes become chunk-sized events that point into the caller's buffer. No
 * state is kept between calls.
 */
#include "midialsaevent.h"

#include "midiendpointtable.h"
#include "midimessage.h"

#include <cstring>

namespace {

// Each value is masked to its low eight bits, so callers can pass ints such as 0x90 | channel
// without caring about the range of char.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    out.reserve(int(values.size()));
    for (int v : values)
        out.append(char(v & 0xFF));
    return out;
}

int channel(unsigned char ch)
{
    return ch & 0x0F;
}

// Zeroing the whole event leaves flags, addresses and timestamps at zero, so only the fields a
// case sets carry meaning.
snd_seq_event_t blank(snd_seq_event_type_t type)
{
    snd_seq_event_t e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    return e;
}

// The message must start with a status byte; the channel messages are picked by the high nibble,
// the system ones by the whole byte. The result is false when count differs from the length the
// status needs, or when no event stands for the status, yet out may already have been written.
bool shortEvent(const quint8* m, int count, snd_seq_event_t* out)
{
    const quint8 status = m[0];
    const unsigned char ch = status & 0x0F;
    switch (status & 0xF0) {
    case 0x80:
        *out = blank(SND_SEQ_EVENT_NOTEOFF);
        out->data.note = {ch, m[1], m[2], 0, 0};
        return count == 3;
    case 0x90:
        *out = blank(SND_SEQ_EVENT_NOTEON);
        out->data.note = {ch, m[1], m[2], 0, 0};
        return count == 3;
    case 0xA0:
        *out = blank(SND_SEQ_EVENT_KEYPRESS);
        out->data.note = {ch, m[1], m[2], 0, 0};
        return count == 3;
    case 0xB0:
        *out = blank(SND_SEQ_EVENT_CONTROLLER);
        out->data.control.channel = ch;
        out->data.control.param = m[1];
        out->data.control.value = m[2];
        return count == 3;
    case 0xC0:
        *out = blank(SND_SEQ_EVENT_PGMCHANGE);
        out->data.control.channel = ch;
        out->data.control.value = m[1];
        return count == 2;
    case 0xD0:
        *out = blank(SND_SEQ_EVENT_CHANPRESS);
        out->data.control.channel = ch;
        out->data.control.value = m[1];
        return count == 2;
    case 0xE0:
        *out = blank(SND_SEQ_EVENT_PITCHBEND);
        out->data.control.channel = ch;
        // The two 7-bit data bytes, LSB first, make a 14-bit value centred on zero: 00 40 gives
        // 8192 - 8192 = 0, and 7F 7F gives 16383 - 8192 = 8191.
        out->data.control.value = (m[1] | (m[2] << 7)) - 8192;
        return count == 3;
    default:
        break;
    }
    switch (status) {
    case 0xF1:
        *out = blank(SND_SEQ_EVENT_QFRAME);
        out->data.control.value = m[1];
        return count == 2;
    case 0xF2:
        *out = blank(SND_SEQ_EVENT_SONGPOS);
        out->data.control.value = m[1] | (m[2] << 7);
        return count == 3;
    case 0xF3:
        *out = blank(SND_SEQ_EVENT_SONGSEL);
        out->data.control.value = m[1];
        return count == 2;
    case 0xF6:
        *out = blank(SND_SEQ_EVENT_TUNE_REQUEST);
        return true;
    case 0xF8:
        *out = blank(SND_SEQ_EVENT_CLOCK);
        return true;
    case 0xF9:
        *out = blank(SND_SEQ_EVENT_TICK);
        return true;
    case 0xFA:
        *out = blank(SND_SEQ_EVENT_START);
        return true;
    case 0xFB:
        *out = blank(SND_SEQ_EVENT_CONTINUE);
        return true;
    case 0xFC:
        *out = blank(SND_SEQ_EVENT_STOP);
        return true;
    case 0xFE:
        *out = blank(SND_SEQ_EVENT_SENSING);
        return true;
    case 0xFF:
        *out = blank(SND_SEQ_EVENT_RESET);
        return true;
    default:
        return false; // F4, F5, a lone F7: no event stands for them
    }
}

} // namespace

// Note fields are passed on as stored; controller values are masked to seven bits.
QByteArray alsaEventToBytes(const snd_seq_event_t& e)
{
    const auto& note = e.data.note;
    const auto& control = e.data.control;
    switch (e.type) {
    case SND_SEQ_EVENT_NOTEOFF:
        return bytes({0x80 | channel(note.channel), note.note, note.velocity});
    case SND_SEQ_EVENT_NOTEON:
        return bytes({0x90 | channel(note.channel), note.note, note.velocity});
    case SND_SEQ_EVENT_KEYPRESS:
        return bytes({0xA0 | channel(note.channel), note.note, note.velocity});
    case SND_SEQ_EVENT_CONTROLLER:
        return bytes({0xB0 | channel(control.channel), int(control.param) & 0x7F, control.value & 0x7F});
    case SND_SEQ_EVENT_PGMCHANGE:
        return bytes({0xC0 | channel(control.channel), control.value & 0x7F});
    case SND_SEQ_EVENT_CHANPRESS:
        return bytes({0xD0 | channel(control.channel), control.value & 0x7F});
    case SND_SEQ_EVENT_PITCHBEND: {
        // Values outside -8192..8191 are clamped first: a value of 0 becomes 8192, sent as 00 40.
        const int value = qBound(0, control.value + 8192, 16383);
        return bytes({0xE0 | channel(control.channel), value & 0x7F, value >> 7});
    }
    case SND_SEQ_EVENT_CONTROL14: {
        const int status = 0xB0 | channel(control.channel);
        const int param = int(control.param) & 0x7F;
        // Controllers 0 to 31 carry the MSB and their partner param + 32 the LSB: param 7 with
        // value 1000 gives B0 07 07 B0 27 68.
        if (param >= 32) // not a 14-bit pair: a plain controller
            return bytes({status, param, control.value & 0x7F});
        return bytes({status, param, (control.value >> 7) & 0x7F, status, param + 32, control.value & 0x7F});
    }
    case SND_SEQ_EVENT_NONREGPARAM:
    case SND_SEQ_EVENT_REGPARAM: {
        const int status = 0xB0 | channel(control.channel);
        const bool nrpn = e.type == SND_SEQ_EVENT_NONREGPARAM;
        const int param = int(control.param);
        // Parameter number MSB then LSB on controllers 99/98 for NRPN or 101/100 for RPN, then the
        // value on data entry 6 (MSB) and 38 (LSB).
        return bytes({status, nrpn ? 0x63 : 0x65, (param >> 7) & 0x7F, status, nrpn ? 0x62 : 0x64,
                      param & 0x7F, status, 0x06, (control.value >> 7) & 0x7F, status, 0x26,
                      control.value & 0x7F});
    }
    case SND_SEQ_EVENT_QFRAME:
        return bytes({0xF1, control.value & 0x7F});
    case SND_SEQ_EVENT_SONGPOS:
        return bytes({0xF2, control.value & 0x7F, (control.value >> 7) & 0x7F});
    case SND_SEQ_EVENT_SONGSEL:
        return bytes({0xF3, control.value & 0x7F});
    case SND_SEQ_EVENT_TUNE_REQUEST:
        return bytes({0xF6});
    case SND_SEQ_EVENT_CLOCK:
        return bytes({0xF8});
    case SND_SEQ_EVENT_TICK:
        return bytes({0xF9});
    case SND_SEQ_EVENT_START:
        return bytes({0xFA});
    case SND_SEQ_EVENT_CONTINUE:
        return bytes({0xFB});
    case SND_SEQ_EVENT_STOP:
        return bytes({0xFC});
    case SND_SEQ_EVENT_SENSING:
        return bytes({0xFE});
    case SND_SEQ_EVENT_RESET:
        return bytes({0xFF});
    // Only variable-length events carry sysex bytes; a middle piece comes out without F0 or F7,
    // exactly as the event holds it.
    case SND_SEQ_EVENT_SYSEX:
        if ((e.flags & SND_SEQ_EVENT_LENGTH_MASK) != SND_SEQ_EVENT_LENGTH_VARIABLE ||
            e.data.ext.ptr == nullptr)
            return {};
        return QByteArray(static_cast<const char*>(e.data.ext.ptr), int(e.data.ext.len));
    default:
        return {};
    }
}

// running holds the last channel status for data bytes that arrive without one; system common
// bytes clear it, real-time bytes leave it.
QVector<snd_seq_event_t> alsaEventsFromBytes(const quint8* data, int length, int sysexChunk)
{
    QVector<snd_seq_event_t> events;
    quint8 running = 0;
    int i = 0;
    while (i < length) {
        const quint8 byte = data[i];
        if (byte == 0xF0) {
            // Up to and including F7 (or to the end of the packet: the rest comes in the next one).
            int end = i + 1;
            // The body runs until F7 or any status byte below F8, so real-time bytes inside it
            // stay in the sysex payload, while another status ends the sysex without F7 and is
            // parsed as its own message.
            while (end < length && data[end] != 0xF7 && (data[end] < 0x80 || data[end] >= 0xF8))
                ++end;
            if (end < length && data[end] == 0xF7)
                ++end;
            // sysexChunk must be above zero for this loop to advance; 600 bytes with a chunk of
            // 256 make pieces of 256, 256 and 88.
            for (int at = i; at < end; at += sysexChunk) {
                snd_seq_event_t e = blank(SND_SEQ_EVENT_SYSEX);
                // The events point into data, not into copies, and the library call wants a
                // non-const pointer.
                snd_seq_ev_set_sysex(&e, qMin(sysexChunk, end - at), const_cast<quint8*>(data + at));
                events.append(e);
            }
            running = 0;
            i = end;
            continue;
        }
        quint8 message[3] = {byte, 0, 0};
        int next = i + 1;
        if (byte < 0x80) {
            if (running == 0) {
                ++i; // data without a status
                continue;
            }
            // next = i makes this data byte the first one collected under the running status.
            message[0] = running;
            next = i;
        } else if (byte < 0xF0) {
            running = byte;
        } else if (byte < 0xF8) {
            running = 0;
        }
        // need is the number of data bytes that follow the status.
        const int need = midiMessageLength(message[0]) - 1;
        int got = 0;
        // Collection stops at a status byte or the end of the packet; an incomplete message yields
        // no event, and parsing resumes at the byte that stopped it.
        while (got < need && next < length && data[next] < 0x80)
            message[1 + got++] = data[next++];
        snd_seq_event_t e;
        if (got == need && shortEvent(message, 1 + got, &e))
            events.append(e);
        i = next;
    }
    return events;
}

// Start and exit both drop the handles, so a device that returns gets new ones. A client event
// drops everything under that client number, a port event only the entries with that client and
// port.
bool alsaForgetAnnounced(MidiEndpointTable& table, const snd_seq_event_t& event)
{
    const int client = event.data.addr.client;
    const int port = event.data.addr.port;
    switch (event.type) {
    case SND_SEQ_EVENT_CLIENT_START:
    case SND_SEQ_EVENT_CLIENT_EXIT:
        table.forgetIf([client](const MidiEndpointTable::Object& o) { return o.client == client; });
        return true;
    case SND_SEQ_EVENT_PORT_START:
    case SND_SEQ_EVENT_PORT_EXIT:
        // The port's entity and endpoints; the client stays what it was.
        table.forgetIf([client, port](const MidiEndpointTable::Object& o) {
            return o.client == client && o.port == port;
        });
        return true;
    case SND_SEQ_EVENT_CLIENT_CHANGE:
    case SND_SEQ_EVENT_PORT_CHANGE:
        return true; // a new name or new capabilities: the listing sees them under the keys they make
    default:
        return false;
    }
}
