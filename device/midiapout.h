#pragma once

#include "midiap.h"

// The general MIDI output the engine plays its notes on; the device's expander port when present.
class MidiAPout : public MidiAP
{
    Q_OBJECT

public:
    explicit MidiAPout(QObject* parent = nullptr);
    DeviceIOList* deviceIOList() override;
};
