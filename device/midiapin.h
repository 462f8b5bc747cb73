#pragma once

#include "midiap.h"

// A general MIDI input; the editor does not use one.
class MidiAPin : public MidiAP
{
    Q_OBJECT

public:
    explicit MidiAPin(QObject* parent = nullptr);
    DeviceIOList* deviceIOList() override;
};
