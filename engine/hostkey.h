#pragma once

class Host;

// The state of one of the 13 keys.
class HostKey
{
public:
    HostKey(Host* host, int index);

    // The thresholds of the on/off hysteresis; the device uses these constants, not the scene's input
    // settings.
    int onThreshold() const { return 10; }
    int offThreshold() const { return 5; }
    void keyOn();
    // Back to the state of a key that was never pressed.
    void release();

    double top = 0;
    double bottom = 0;
    double max = 0;
    bool on = false;
    int keyIndex;
    Host* host;
};
