/*
 * Builds display names for MIDI endpoints from the backend's object names. EndpointName fills an
 * empty endpoint name from its entity and prefixes the device name where that adds something.
 * cm_get_full_endpoint_name names whatever the endpoint is connected to, and falls back to
 * EndpointName when nothing usable is connected.
 */
#include "endpointname.h"

#include "midibackend.h"

#include <QStringList>

QString EndpointName(unsigned int endpoint, bool isExternal)
{
    MidiBackend& midi = MidiBackend::instance();
    QString result = midi.objectName(endpoint);

    const MidiObjectRef entity = midi.endpointEntity(endpoint);
    // An endpoint without an entity keeps its own name, even an empty one.
    if (entity == 0)
        return result;
    if (result.isEmpty())
        result = midi.objectName(entity);

    const MidiObjectRef device = midi.entityDevice(entity);
    if (device == 0)
        return result;
    const QString deviceName = midi.objectName(device);
    if (result.isEmpty())
        return deviceName;
    // An external endpoint whose device has fewer than two entities is named after the device
    // alone.
    if (isExternal && midi.deviceEntityCount(device) < 2)
        return deviceName;
    // For example, device "Synth" and endpoint "Port 1" give "Synth Port 1", while "Synth Port 1"
    // stays as it is.
    if (!deviceName.isEmpty() && !result.startsWith(deviceName))
        result = deviceName + QLatin1Char(' ') + result;
    return result;
}

char* cm_get_full_endpoint_name(unsigned int endpoint)
{
    MidiBackend& midi = MidiBackend::instance();
    QStringList names;
    const QList<qint32> connected = midi.connections(endpoint);
    for (qint32 uniqueId : connected) {
        const MidiObjectRef object = midi.findByUniqueId(uniqueId);
        // Connected objects that cannot be found, or whose names are empty, add nothing.
        if (object == 0)
            continue;
        const MidiObjectType type = midi.objectType(object);
        const QString name =
            (type == MidiObjectType::ExternalSource || type == MidiObjectType::ExternalDestination)
                ? EndpointName(object, true)
                : midi.objectName(object);
        if (!name.isEmpty())
            names.append(name);
    }
    const QString full = names.isEmpty() ? EndpointName(endpoint, false) : names.join(QStringLiteral(", "));
    // qstrdup allocates with new[], so the caller releases the copy with delete[], as createIOlist
    // does.
    return qstrdup(full.toLocal8Bit().constData());
}
