#pragma once

#include <QList>
#include <QMetaType>

class DeviceIOEntry;

// A port list as it travels in signals: copies share the entries, which belong to the static list of
// MidiPortManager that holds them.
typedef QList<DeviceIOEntry*> DeviceIOList;

Q_DECLARE_METATYPE(DeviceIOList)
