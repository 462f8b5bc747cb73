#include "deviceioentry.h"

#include "devicelog.h"
#include "midimessage.h"
#include "midiportmanager.h"

#include <QMetaObject>
#include <QTimer>
#include <QtDebug>

#include <cstring>

DeviceIOEntry::QueueSlot DeviceIOEntry::midi_queue_list[DeviceIOEntry::kQueueSlots];
int DeviceIOEntry::midi_queue_index = 0;

static_assert(sizeof(DeviceIOEntry::QueueSlot) == 272, "a send-ring slot is one packet list of 272 bytes");

namespace {

void* asPointer(quint32 ref)
{
    return reinterpret_cast<void*>(quintptr(ref));
}

bool isRealTime(quint8 byte)
{
    return byte >= 0xF8;
}

} // namespace

DeviceIOEntry::DeviceIOEntry() : dropTimer(new QTimer(this))
{
    dropTimer->setSingleShot(true);
    dropTimer->setInterval(kDropReportMs);
    connect(dropTimer, &QTimer::timeout, this, &DeviceIOEntry::reportDroppedSysex);
}

DeviceIOEntry::~DeviceIOEntry()
{
    if (port != 0) {
        // Disposing waits for a running read callback; batches already handed over die with this object.
        MidiBackend::instance().disposePort(port);
        port = 0;
    }
    reportDroppedSysex();
    emit sigDeviceOffline();
}

void DeviceIOEntry::openMidiPort(const QString& name)
{
    ++openCount;
    if (openCount != 1)
        return;

    MidiBackend& midi = MidiBackend::instance();
    const MidiClientRef client = MidiPortManager::clientVirtual;
    resetReceiveState();
    if (isSource) {
        const QString portName = name.isEmpty() ? QStringLiteral("Input port") : name;
        int status = midi.createInputPort(client, portName, readProcReal, this, &port);
        if (status != kMidiOk) {
            qCDebug(lcDevice, "open Input port: error[%d] clientVirtual[%p]", status, asPointer(client));
            port = 0;
            return;
        }
        status = midi.connectSource(port, endpoint, nullptr);
        if (status != kMidiOk) {
            qCDebug(lcDevice, "device_open_input[%s][%s]: error[%d]", qPrintable(displayName),
                    qPrintable(sysName), status);
            // A port that hears nothing is no open port: leave the entry without one, so that its access
            // point reports it as not connected.
            midi.disposePort(port);
            port = 0;
        }
    } else {
        const QString portName = name.isEmpty() ? QStringLiteral("Output port") : name;
        int status = midi.createOutputPort(client, portName, &port);
        if (status != kMidiOk) {
            qCDebug(lcDevice, "open Output port: error[%d] clientVirtual[%p]", status, asPointer(client));
            port = 0;
            return;
        }
        // The way to the destination is made now, so that the first note does not wait for it. A way that
        // cannot be made now is tried again by each send.
        status = midi.connectDestination(port, endpoint);
        if (status != kMidiOk)
            qCDebug(lcDevice, "device_open_output[%s][%s]: error[%d]", qPrintable(displayName),
                    qPrintable(sysName), status);
        qCDebug(lcDevice, "DeiceIOEntry[%p]::open Output sysName[%s] midiPort[%p]", static_cast<void*>(this),
                qPrintable(sysName), asPointer(port));
    }
}

void DeviceIOEntry::closeMidiPort()
{
    if (openCount <= 0)
        return;
    --openCount;
    if (openCount != 0 || port == 0)
        return;
    // The callback is stopped before anything else: once disposePort returns it cannot run again, and the
    // new generation keeps batches it had already handed over from being delivered.
    MidiBackend::instance().disposePort(port);
    port = 0;
    rxGeneration.fetch_add(1);
    reportDroppedSysex();
}

void DeviceIOEntry::update(DeviceIOEntry* fresh)
{
    if (fresh->displayName != displayName)
        emit sigMapNameChanged(fresh->displayName);
    instance = fresh->instance;
    displayName = fresh->displayName;
    sysName = fresh->sysName;
    endpoint = fresh->endpoint;
    isSource = fresh->isSource;
}

bool DeviceIOEntry::operator==(const DeviceIOEntry& other) const
{
    return instance == other.instance && displayName == other.displayName && sysName == other.sysName &&
           endpoint == other.endpoint && isSource == other.isSource;
}

void DeviceIOEntry::resetReceiveState()
{
    sysex.clear();
    inSysex = false;
    skippingSysex = false;
    runningStatus = 0;
    rxBatch.clear();
}

void DeviceIOEntry::readProcReal(const MidiPacketList* list, void* entry, void*)
{
    auto* self = static_cast<DeviceIOEntry*>(entry);
    for (int i = 0; i < list->count; ++i)
        self->receiveBytes(list->packets[i].data, int(list->packets[i].length));
    self->flushReceived();
}

void DeviceIOEntry::sendMidiPacketRx(MidiPacket* packet)
{
    receiveBytes(packet->data, qMin(int(packet->length), MidiPacket::kCapacity));
    flushReceived();
}

void DeviceIOEntry::abandonSysex(const char* why)
{
    // A faulty device can send millions of these: they are counted here and told once per burst.
    bool arm = false;
    {
        std::lock_guard<std::mutex> lock(dropMutex);
        if (droppedMessages++ == 0) {
            firstDroppedBytes = int(sysex.size());
            firstDropReason = why;
        }
        droppedBytes += sysex.size();
        arm = !dropReportArmed;
        dropReportArmed = true;
    }
    if (arm)
        QMetaObject::invokeMethod(dropTimer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
    sysex.clear();
    inSysex = false;
}

void DeviceIOEntry::reportDroppedSysex()
{
    int messages;
    qint64 bytes;
    int firstBytes;
    const char* why;
    {
        std::lock_guard<std::mutex> lock(dropMutex);
        messages = droppedMessages;
        bytes = droppedBytes;
        firstBytes = firstDroppedBytes;
        why = firstDropReason;
        droppedMessages = 0;
        droppedBytes = 0;
        dropReportArmed = false;
    }
    dropTimer->stop();
    if (messages == 1)
        qCDebug(lcDevice, "DeviceIOEntry[%p]: sysex message of %d bytes dropped: %s",
                static_cast<void*>(this), firstBytes, why);
    else if (messages > 1)
        qCDebug(lcDevice, "DeviceIOEntry[%p]: %d sysex messages of %lld bytes in all dropped, the first: %s",
                static_cast<void*>(this), messages, static_cast<long long>(bytes), why);
}

// A packet may hold several messages, a sysex message or a piece of one, with real-time bytes anywhere.
// Real-time bytes are dropped. A sysex message runs from F0 to F7 across packets; any other status byte
// ends an open one unfinished (its F7 was lost), and so does growing past kMaxSysexBytes, so that one lost
// F7 neither swallows the messages after it nor grows the buffer without end.
void DeviceIOEntry::receiveBytes(const quint8* data, int length)
{
    int i = 0;
    while (i < length) {
        const quint8 byte = data[i];
        if (isRealTime(byte)) {
            ++i;
            continue;
        }
        if (inSysex) {
            if (byte == 0xF7) {
                sysex.append(char(byte));
                inSysex = false;
                rxBatch.append(sysex);
                sysex.clear();
                ++i;
            } else if (byte >= 0x80) {
                abandonSysex("a status byte came before its end");
            } else if (sysex.size() >= kMaxSysexBytes) {
                abandonSysex("too long");
                skippingSysex = true;
            } else {
                // Append the run of data bytes in one go.
                int end = i;
                while (end < length && data[end] < 0x80 && end - i < kMaxSysexBytes - sysex.size())
                    ++end;
                sysex.append(reinterpret_cast<const char*>(data + i), end - i);
                i = end;
            }
            continue;
        }
        if (byte == 0xF0) {
            sysex.clear();
            sysex.append(char(byte));
            inSysex = true;
            skippingSysex = false;
            runningStatus = 0;
            ++i;
            continue;
        }
        if (byte < 0x80) {
            if (skippingSysex || runningStatus == 0) {
                ++i; // the rest of an overlong sysex message, or data without a status: no message
                continue;
            }
            // Running status: the data bytes reuse the last channel status.
            quint8 message[3] = {runningStatus, 0, 0};
            const int need = midiMessageLength(runningStatus) - 1;
            int got = 0;
            while (got < need && i < length && data[i] < 0x80)
                message[1 + got++] = data[i++];
            collectShort(message, 1 + got);
            continue;
        }
        if (skippingSysex && byte == 0xF7) {
            skippingSysex = false; // the end of an overlong sysex message
            ++i;
            continue;
        }
        // A status byte (F7 without an open message included) starts a message.
        skippingSysex = false;
        quint8 message[3] = {byte, 0, 0};
        const int need = midiMessageLength(byte) - 1;
        ++i;
        int got = 0;
        while (got < need && i < length && data[i] < 0x80)
            message[1 + got++] = data[i++];
        runningStatus = byte < 0xF0 ? byte : 0;
        collectShort(message, 1 + got);
    }
}

void DeviceIOEntry::collectShort(const quint8* data, int length)
{
    rxBatch.append(QByteArray(reinterpret_cast<const char*>(data), length));
}

void DeviceIOEntry::flushReceived()
{
    if (rxBatch.isEmpty())
        return;
    QList<QByteArray> batch;
    batch.swap(rxBatch);
    const quint64 generation = rxGeneration.load();
    // Posted to this object: if the entry is deleted first, Qt drops the batch with it.
    QMetaObject::invokeMethod(
        this, [this, batch, generation]() { deliver(batch, generation); }, Qt::QueuedConnection);
}

void DeviceIOEntry::deliver(const QList<QByteArray>& batch, quint64 generation)
{
    for (const QByteArray& message : batch) {
        if (generation != rxGeneration.load())
            return; // the port is closed, or a receiver closed it while this batch was delivered
        if (quint8(message.at(0)) == 0xF0) {
            emit sigSysexRx(message);
        } else {
            MidiPacket packet;
            packet.length = quint16(message.size());
            std::memcpy(packet.data, message.constData(), size_t(message.size()));
            emit sigMidiPacketRx(&packet);
        }
    }
}

void DeviceIOEntry::slotMidiPacket(MidiPacket* packet)
{
    QueueSlot& slot = midi_queue_list[midi_queue_index];
    const int length = qBound(0, int(packet->length), MidiPacket::kCapacity);
    slot.numPackets = 1;
    slot.timeStamp = 0;
    slot.length = quint16(length);
    std::memcpy(slot.data, packet->data, size_t(length));
    const int status = MidiBackend::instance().send(port, endpoint, slot.data, slot.length);
    if (status != kMidiOk)
        qCDebug(lcDevice, "DeviceIOEntry::slotMidiPacket: MIDISend error[%d]", status);
    midi_queue_index = (midi_queue_index + 1) % kQueueSlots;
}

void DeviceIOEntry::slotSysexTxIO(char* buffer, int len)
{
    if (buffer == nullptr || len <= 0) {
        qCDebug(lcDevice, "DeviceIOEntry[%p]::slotSysexTxIO len[%d]: nothing to send",
                static_cast<void*>(this), len);
        return;
    }
    auto* copy = new quint8[size_t(len)];
    std::memcpy(copy, buffer, size_t(len));
    auto* request = new MidiSysexRequest;
    request->destination = endpoint;
    request->data = copy;
    request->length = quint32(len);
    request->completion = sysex_completion;
    request->context = copy;
    qCDebug(lcDevice, "DeviceIOEntry[%p]::slotSysexTxIO len[%d]", static_cast<void*>(this), len);
    const int status = MidiBackend::instance().sendSysex(request);
    if (status != kMidiOk) {
        qCDebug(lcDevice, "SendSysex error[%d]", status);
        delete[] copy;
        delete request;
    }
}

void DeviceIOEntry::sysex_completion(MidiSysexRequest* request)
{
    delete[] static_cast<quint8*>(request->context);
    delete request;
}
