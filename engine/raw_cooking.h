#pragma once

class Host;

// First stage of key cooking: stores the scaled sensor values of the current key and switches the key
// on and off with hysteresis.
class Raw_Cooking
{
public:
    explicit Raw_Cooking(Host* host);

    void key_top(int value);
    void key_bottom(int value);
    void thresholdCheck();
    void footOn();
    void footOff();
    void footOnOff(bool on);
    void raw_key_pressure();

    Host* host;
};
