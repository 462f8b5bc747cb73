/*
 * Keeps a whole MIDI setup in memory: the caller builds devices, entities and endpoints, injects
 * input into sources and reads back what was sent. Objects live in an endpoint table. Ports,
 * destination handlers, recorded sends and queued sysex requests sit beside that table, all behind
 * one recursive mutex, so public calls can nest (createSource calls addSource, disposeEndpoint
 * calls remove). failNext() arms a status that the matching call returns instead of acting, for a
 * set number of calls. A sysex send queues its request until completeSysex() runs the completion,
 * which happens at once when auto-completion is on.
 */
#include "midivirtualbackend.h"

#include <QElapsedTimer>
#include <QThread>

using Lock = std::lock_guard<std::recursive_mutex>;

MidiVirtualBackend::MidiVirtualBackend()
{
    // Object and port references from the table start at 0x1000 instead of near 0, so 0 stays free
    // for "none", as used by client_ and by the failed creations.
    objects_.setFirstRef(0x1000);
}

// Each completeSysex() call takes one request out under the lock and runs its completion outside
// it. The loop ends when the queue is found empty.
MidiVirtualBackend::~MidiVirtualBackend()
{
    // Whatever is still pending counts as sent: its owner frees the request in the completion.
    while (completeSysex()) {
    }
}

QString MidiVirtualBackend::name() const
{
    return QStringLiteral("virtual");
}

// A uniqueId of 0 asks for a generated one, and nextUniqueId_ advances only then, so ids that
// callers pass in do not use up generated ones.
MidiObjectRef MidiVirtualBackend::addObject(MidiObjectType type, MidiObjectRef parent, const QString& name,
                                            qint32 uniqueId)
{
    Lock lock(mutex_);
    MidiEndpointTable::Object object;
    object.type = type;
    object.parent = parent;
    object.name = name;
    object.uniqueId = uniqueId != 0 ? uniqueId : nextUniqueId_++;
    return objects_.add(object);
}

MidiObjectRef MidiVirtualBackend::addDevice(const QString& name, qint32 uniqueId)
{
    return addObject(MidiObjectType::Device, 0, name, uniqueId);
}

MidiObjectRef MidiVirtualBackend::addEntity(MidiObjectRef device, const QString& name, qint32 uniqueId)
{
    return addObject(MidiObjectType::Entity, device, name, uniqueId);
}

MidiObjectRef MidiVirtualBackend::addSource(MidiObjectRef entity, const QString& name, qint32 uniqueId)
{
    return addObject(MidiObjectType::Source, entity, name, uniqueId);
}

MidiObjectRef MidiVirtualBackend::addDestination(MidiObjectRef entity, const QString& name, qint32 uniqueId)
{
    return addObject(MidiObjectType::Destination, entity, name, uniqueId);
}

MidiObjectRef MidiVirtualBackend::addExternal(MidiObjectType type, MidiObjectRef parent, const QString& name,
                                              qint32 uniqueId)
{
    return addObject(type, parent, name, uniqueId);
}

// Does nothing when the reference names no object.
void MidiVirtualBackend::setConnections(MidiObjectRef endpoint, const QList<qint32>& uniqueIds)
{
    Lock lock(mutex_);
    if (MidiEndpointTable::Object* object = objects_.object(endpoint))
        object->connections = uniqueIds;
}

void MidiVirtualBackend::setName(MidiObjectRef object, const QString& name)
{
    Lock lock(mutex_);
    if (MidiEndpointTable::Object* found = objects_.object(object))
        found->name = name;
}

// objects_.remove() returns every reference it took out; each of those loses its destination
// handler and every port connection to it.
void MidiVirtualBackend::remove(MidiObjectRef object)
{
    Lock lock(mutex_);
    const QList<MidiObjectRef> removed = objects_.remove(object);
    for (MidiObjectRef gone : removed) {
        handlers_.remove(gone);
        for (Port& port : ports_) {
            // Walks backwards so that removeAt() does not shift entries that are still to be
            // checked.
            for (int i = port.sources.size() - 1; i >= 0; --i) {
                if (port.sources.at(i).first == gone)
                    port.sources.removeAt(i);
            }
        }
    }
}

void MidiVirtualBackend::moveEndpoint(MidiObjectRef endpoint, int index)
{
    Lock lock(mutex_);
    objects_.moveEndpoint(endpoint, index);
}

// Drops objects, handlers and connections, but keeps the ports, the client, the recorded sends and
// the pending sysex requests.
void MidiVirtualBackend::clearSetup()
{
    Lock lock(mutex_);
    objects_.clear();
    handlers_.clear();
    for (Port& port : ports_)
        port.sources.clear();
}

// Copies the callback under the lock and calls it outside, so the lock is not held while the
// client reacts.
void MidiVirtualBackend::notifySetupChanged()
{
    MidiNotifyProc notify;
    void* context;
    {
        Lock lock(mutex_);
        notify = notify_;
        context = notifyContext_;
    }
    if (notify) {
        MidiNotification notification;
        notification.messageId = kMidiMsgSetupChanged;
        notify(&notification, context);
    }
}

// Builds one packet list whose views point into `packets`, and delivers it once per connection to
// `source`, with that connection's source context. Returns the number of deliveries: a port
// connected twice to the same source counts 2. Output ports and ports without a read callback are
// skipped.
int MidiVirtualBackend::inject(MidiObjectRef source, const QList<QByteArray>& packets)
{
    QVector<MidiPacketView> views;
    views.reserve(packets.size());
    for (const QByteArray& bytes : packets) {
        MidiPacketView view;
        view.data = reinterpret_cast<const quint8*>(bytes.constData());
        view.length = quint32(bytes.size());
        views.append(view);
    }
    MidiPacketList list;
    list.packets = views.constData();
    list.count = int(views.size());

    // Held during the callbacks, so that disposePort() on another thread waits for them to end.
    Lock lock(mutex_);
    int heard = 0;
    for (const Port& port : std::as_const(ports_)) {
        if (!port.input || !port.read)
            continue;
        for (const auto& connection : port.sources) {
            if (connection.first == source) {
                port.read(&list, port.context, connection.second);
                ++heard;
            }
        }
    }
    return heard;
}

// Returns a copy, so the caller can read it while sends go on.
QList<MidiVirtualBackend::Sent> MidiVirtualBackend::sent() const
{
    Lock lock(mutex_);
    return sent_;
}

void MidiVirtualBackend::clearSent()
{
    Lock lock(mutex_);
    sent_.clear();
}

void MidiVirtualBackend::setDestinationHandler(MidiObjectRef destination, DestinationHandler handler)
{
    Lock lock(mutex_);
    if (handler)
        handlers_.insert(destination, std::move(handler));
    else
        handlers_.remove(destination);
}

void MidiVirtualBackend::setAutoCompleteSysex(bool on)
{
    Lock lock(mutex_);
    autoComplete_ = on;
}

int MidiVirtualBackend::pendingSysexCount() const
{
    Lock lock(mutex_);
    return int(pendingSysex_.size());
}

QList<QByteArray> MidiVirtualBackend::sysexSent() const
{
    Lock lock(mutex_);
    return sysexSent_;
}

void MidiVirtualBackend::clearSysexSent()
{
    Lock lock(mutex_);
    sysexSent_.clear();
}

// Marks the request complete before the completion runs. The completion runs outside the lock and
// may free the request, so nothing touches it afterwards.
bool MidiVirtualBackend::completeSysex()
{
    MidiSysexRequest* request;
    {
        Lock lock(mutex_);
        if (pendingSysex_.isEmpty())
            return false;
        request = pendingSysex_.takeFirst();
    }
    request->complete.store(true);
    if (request->completion)
        request->completion(request);
    return true;
}

void MidiVirtualBackend::failNext(Call call, int status, int times)
{
    Lock lock(mutex_);
    failures_.insert(int(call), Failure{status, times});
}

void MidiVirtualBackend::clearFailures()
{
    Lock lock(mutex_);
    failures_.clear();
}

// Called with mutex_ held. A positive count goes down on each call and the entry goes at 0; a
// count of 0 or less fails until clearFailures(). Example: failNext(Send, s, 2) makes two sends
// return s, and the third succeeds.
int MidiVirtualBackend::takeFailure(Call call)
{
    auto it = failures_.find(int(call));
    if (it == failures_.end())
        return kMidiOk;
    const int status = it->status;
    if (it->times > 0 && --it->times == 0)
        failures_.erase(it);
    return status;
}

int MidiVirtualBackend::openPortCount() const
{
    Lock lock(mutex_);
    return int(ports_.size());
}

bool MidiVirtualBackend::clientCreated() const
{
    Lock lock(mutex_);
    return client_ != 0;
}

// Each successful call takes a fresh reference, so a client reference from an earlier call stops
// matching and its ports can no longer be made.
int MidiVirtualBackend::createClient(const QString&, MidiNotifyProc notify, void* context,
                                     MidiClientRef* client)
{
    Lock lock(mutex_);
    *client = 0;
    if (const int status = takeFailure(Call::CreateClient))
        return status;
    notify_ = notify;
    notifyContext_ = context;
    client_ = objects_.newRef();
    *client = client_;
    return kMidiOk;
}

// Only clears the notify callback. client_ stays set, so clientCreated() stays true and ports can
// still be created on it.
void MidiVirtualBackend::disposeClient(MidiClientRef client)
{
    Lock lock(mutex_);
    if (client == 0 || client != client_)
        return;
    notify_ = nullptr;
    notifyContext_ = nullptr;
}

QList<MidiObjectRef> MidiVirtualBackend::sources()
{
    Lock lock(mutex_);
    return objects_.sources();
}

QList<MidiObjectRef> MidiVirtualBackend::destinations()
{
    Lock lock(mutex_);
    return objects_.destinations();
}

MidiObjectType MidiVirtualBackend::objectType(MidiObjectRef object)
{
    Lock lock(mutex_);
    return objects_.type(object);
}

QString MidiVirtualBackend::objectName(MidiObjectRef object)
{
    Lock lock(mutex_);
    return objects_.name(object);
}

qint32 MidiVirtualBackend::uniqueId(MidiObjectRef object)
{
    Lock lock(mutex_);
    return objects_.uniqueId(object);
}

MidiObjectRef MidiVirtualBackend::findByUniqueId(qint32 uniqueId)
{
    Lock lock(mutex_);
    return objects_.findByUniqueId(uniqueId);
}

MidiObjectRef MidiVirtualBackend::endpointEntity(MidiObjectRef endpoint)
{
    Lock lock(mutex_);
    return objects_.parent(endpoint);
}

// Entities hang under devices in the same table, so the parent lookup serves both levels.
MidiObjectRef MidiVirtualBackend::entityDevice(MidiObjectRef entity)
{
    return endpointEntity(entity);
}

int MidiVirtualBackend::deviceEntityCount(MidiObjectRef device)
{
    Lock lock(mutex_);
    return objects_.entityCount(device);
}

QList<qint32> MidiVirtualBackend::connections(MidiObjectRef endpoint)
{
    Lock lock(mutex_);
    return objects_.connections(endpoint);
}

// The port reference is drawn from the object table as well, so it never equals an object
// reference the table handed out.
int MidiVirtualBackend::createInputPort(MidiClientRef client, const QString&, MidiReadProc read,
                                        void* portContext, MidiPortRef* port)
{
    Lock lock(mutex_);
    *port = 0;
    if (client == 0 || client != client_)
        return kMidiInvalidClient;
    if (const int status = takeFailure(Call::CreateInputPort))
        return status;
    Port p;
    p.input = true;
    p.read = read;
    p.context = portContext;
    *port = objects_.newRef();
    ports_.insert(*port, p);
    return kMidiOk;
}

// Connecting the same source twice appends a second entry, and inject() then delivers to the port
// twice.
int MidiVirtualBackend::connectSource(MidiPortRef port, MidiObjectRef source, void* sourceContext)
{
    Lock lock(mutex_);
    auto it = ports_.find(port);
    if (it == ports_.end() || !it->input)
        return kMidiInvalidPort;
    if (objects_.type(source) != MidiObjectType::Source)
        return kMidiUnknownEndpoint;
    if (const int status = takeFailure(Call::ConnectSource))
        return status;
    it->sources.append(qMakePair(source, sourceContext));
    return kMidiOk;
}

int MidiVirtualBackend::createOutputPort(MidiClientRef client, const QString&, MidiPortRef* port)
{
    Lock lock(mutex_);
    *port = 0;
    if (client == 0 || client != client_)
        return kMidiInvalidClient;
    if (const int status = takeFailure(Call::CreateOutputPort))
        return status;
    *port = objects_.newRef();
    ports_.insert(*port, Port());
    return kMidiOk;
}

int MidiVirtualBackend::disposePort(MidiPortRef port)
{
    Lock lock(mutex_);
    if (!ports_.contains(port))
        return kMidiInvalidPort;
    // The port goes even when told to fail: a failed dispose must not leave a callback behind.
    const int status = takeFailure(Call::DisposePort);
    ports_.remove(port);
    return status;
}

// Records each accepted send, then runs the destination's handler with the lock still held. A
// destination from createDestination has a handler that feeds its read callback.
int MidiVirtualBackend::send(MidiPortRef port, MidiObjectRef destination, const quint8* data, int length)
{
    Lock lock(mutex_);
    auto it = ports_.constFind(port);
    if (it == ports_.cend() || it->input)
        return kMidiInvalidPort;
    if (objects_.type(destination) != MidiObjectType::Destination)
        return kMidiUnknownEndpoint;
    if (const int status = takeFailure(Call::Send))
        return status;
    const QByteArray bytes(reinterpret_cast<const char*>(data), length);
    sent_.append(Sent{port, destination, bytes});
    if (const DestinationHandler handler = handlers_.value(destination))
        handler(destination, bytes);
    return kMidiOk;
}

// Unlike send(), this copies the handler and runs it and any completion outside the lock.
// Auto-completion completes the oldest pending request, which is this one only when nothing was
// pending before.
int MidiVirtualBackend::sendSysex(MidiSysexRequest* request)
{
    DestinationHandler handler;
    QByteArray bytes;
    {
        Lock lock(mutex_);
        if (objects_.type(request->destination) != MidiObjectType::Destination)
            return kMidiUnknownEndpoint;
        if (const int status = takeFailure(Call::SendSysex))
            return status;
        bytes = QByteArray(reinterpret_cast<const char*>(request->data), int(request->length));
        sysexSent_.append(bytes);
        pendingSysex_.append(request);
        handler = handlers_.value(request->destination);
    }
    if (handler)
        handler(request->destination, bytes);
    bool complete;
    {
        Lock lock(mutex_);
        complete = autoComplete_;
    }
    if (complete)
        completeSysex();
    return kMidiOk;
}

// Polls every millisecond until another thread's completeSysex() empties the queue. With anything
// pending, a timeout of 0 fails at once, since elapsed() is already >= 0.
bool MidiVirtualBackend::flushSysex(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (pendingSysexCount() > 0) {
        if (timer.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(1);
    }
    return true;
}

// The source gets parent 0 and a generated unique id. The recursive mutex lets addSource() lock
// again here.
int MidiVirtualBackend::createSource(MidiClientRef client, const QString& name, MidiObjectRef* source)
{
    Lock lock(mutex_);
    *source = 0;
    if (client == 0 || client != client_)
        return kMidiInvalidClient;
    *source = addSource(0, name);
    return kMidiOk;
}

// The handler keeps copies of read and context, and passes each message sent to the destination to
// midiReadOne with a null source context.
int MidiVirtualBackend::createDestination(MidiClientRef client, const QString& name, MidiReadProc read,
                                          void* context, MidiObjectRef* destination)
{
    Lock lock(mutex_);
    *destination = 0;
    if (client == 0 || client != client_)
        return kMidiInvalidClient;
    *destination = addDestination(0, name);
    handlers_.insert(*destination, [read, context](MidiObjectRef, const QByteArray& bytes) {
        midiReadOne(read, reinterpret_cast<const quint8*>(bytes.constData()), quint32(bytes.size()), context,
                    nullptr);
    });
    return kMidiOk;
}

// The type check and inject() each lock on their own. Returns kMidiOk even when no port listens.
int MidiVirtualBackend::sourceSend(MidiObjectRef source, const quint8* data, int length)
{
    if (objectType(source) != MidiObjectType::Source)
        return kMidiUnknownEndpoint;
    inject(source, {QByteArray(reinterpret_cast<const char*>(data), length)});
    return kMidiOk;
}

// Delivers the message in pieces of at most 256 bytes, each through its own inject(): 600 bytes
// arrive as 256, 256 and 88. The request then completes before returning and never enters the
// pending queue; an empty message still completes.
int MidiVirtualBackend::sourceSendSysex(MidiObjectRef source, MidiSysexRequest* request)
{
    if (objectType(source) != MidiObjectType::Source)
        return kMidiUnknownEndpoint;
    const QByteArray bytes(reinterpret_cast<const char*>(request->data), int(request->length));
    for (int at = 0; at < bytes.size(); at += 256)
        inject(source, {bytes.mid(at, 256)});
    request->complete.store(true);
    if (request->completion)
        request->completion(request);
    return kMidiOk;
}

// remove() locks again on the same thread, which the recursive mutex allows.
int MidiVirtualBackend::disposeEndpoint(MidiObjectRef endpoint)
{
    Lock lock(mutex_);
    if (!objects_.contains(endpoint))
        return kMidiUnknownEndpoint;
    remove(endpoint);
    return kMidiOk;
}
