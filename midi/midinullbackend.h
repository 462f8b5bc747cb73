/*
 * Provides a backend that has no MIDI endpoints and refuses every client, port, endpoint and send.
 * Each creation call zeroes its out-reference before returning an error, so a caller never reads a
 * leftover value. Lookups answer empty lists, zero references, zero counts and the Other type.
 */
#pragma once

#include "midibackend.h"

// No MIDI at all: no endpoints, and the client cannot be created, so every port creation fails.
class MidiNullBackend : public MidiBackend
{
public:
    QString name() const override { return QStringLiteral("none"); }
    // The only call here that fails with kMidiNoServer. Because no client ever comes out of it,
    // the port and endpoint creations below fail with kMidiInvalidClient instead.
    int createClient(const QString&, MidiNotifyProc, void*, MidiClientRef* client) override
    {
        *client = 0;
        return kMidiNoServer;
    }
    void disposeClient(MidiClientRef) override {}
    QList<MidiObjectRef> sources() override { return {}; }
    QList<MidiObjectRef> destinations() override { return {}; }
    MidiObjectType objectType(MidiObjectRef) override { return MidiObjectType::Other; }
    QString objectName(MidiObjectRef) override { return {}; }
    qint32 uniqueId(MidiObjectRef) override { return 0; }
    MidiObjectRef findByUniqueId(qint32) override { return 0; }
    MidiObjectRef endpointEntity(MidiObjectRef) override { return 0; }
    MidiObjectRef entityDevice(MidiObjectRef) override { return 0; }
    int deviceEntityCount(MidiObjectRef) override { return 0; }
    QList<qint32> connections(MidiObjectRef) override { return {}; }
    int createInputPort(MidiClientRef, const QString&, MidiReadProc, void*, MidiPortRef* port) override
    {
        *port = 0;
        return kMidiInvalidClient;
    }
    int connectSource(MidiPortRef, MidiObjectRef, void*) override { return kMidiInvalidPort; }
    int createOutputPort(MidiClientRef, const QString&, MidiPortRef* port) override
    {
        *port = 0;
        return kMidiInvalidClient;
    }
    int disposePort(MidiPortRef) override { return kMidiInvalidPort; }
    int send(MidiPortRef, MidiObjectRef, const quint8*, int) override { return kMidiInvalidPort; }
    // Sysex sends are refused before anything is queued, so no completion is ever run for the
    // request.
    int sendSysex(MidiSysexRequest*) override { return kMidiUnknownEndpoint; }
    int createSource(MidiClientRef, const QString&, MidiObjectRef* source) override
    {
        *source = 0;
        return kMidiInvalidClient;
    }
    int createDestination(MidiClientRef, const QString&, MidiReadProc, void*,
                          MidiObjectRef* destination) override
    {
        *destination = 0;
        return kMidiInvalidClient;
    }
    int sourceSend(MidiObjectRef, const quint8*, int) override { return kMidiUnknownEndpoint; }
    int sourceSendSysex(MidiObjectRef, MidiSysexRequest*) override { return kMidiUnknownEndpoint; }
    int disposeEndpoint(MidiObjectRef) override { return kMidiUnknownEndpoint; }
    // Nothing can be pending here, so a flush succeeds at once whatever the timeout.
    bool flushSysex(int) override { return true; }
};
