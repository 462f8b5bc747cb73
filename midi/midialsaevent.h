#pragma once

#include <QByteArray>
#include <QVector>

#include <alsa/asoundlib.h>

class MidiEndpointTable;

// Translation between ALSA sequencer events and MIDI bytes, apart from any sequencer so that it can be
// tested with events made up in memory.

// The MIDI bytes of one event: a whole short message, the piece of a sysex message the event carries, or
// nothing for events that are no MIDI message (announcements, queue control, ...). 14-bit controller and
// (N)RPN events become the controller messages they stand for.
QByteArray alsaEventToBytes(const snd_seq_event_t& event);

// The events for a packet of MIDI bytes: one per short message (running status understood, real-time
// bytes anywhere), and sysex bytes in pieces of at most sysexChunk bytes. Sysex events point into `data`,
// which must outlive them. Stray data bytes without a status are dropped. Only the event types and data
// are set; source, destination and delivery are the caller's.
QVector<snd_seq_event_t> alsaEventsFromBytes(const quint8* data, int length, int sysexChunk = 256);

// Reads one of the system's announcements (a client or port that started, exited or changed) into the
// table the backend lists the setup in: what started or exited loses its handles, so that a device that
// comes back, even under the same client and port numbers before the next listing, is a new one. True
// when the event announces a change of the setup.
bool alsaForgetAnnounced(MidiEndpointTable& table, const snd_seq_event_t& event);
