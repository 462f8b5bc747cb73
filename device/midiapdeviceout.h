#pragma once

#include "midiap.h"

// The device's own output: commands, uploads and the firmware leave here.
class MidiAPdeviceOut : public MidiAP
{
    Q_OBJECT

public:
    explicit MidiAPdeviceOut(QObject* parent = nullptr);
    DeviceIOList* deviceIOList() override;
};
