#pragma once

#include "midiap.h"

// The device's own input: status replies and sensor control changes arrive here.
class MidiAPdeviceIn : public MidiAP
{
    Q_OBJECT

public:
    explicit MidiAPdeviceIn(QObject* parent = nullptr);
    DeviceIOList* deviceIOList() override;
};
