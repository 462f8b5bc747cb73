#pragma once

// A one-shot latch: bang() succeeds once after each arm().
class OneBang
{
public:
    void arm() { armed = true; }
    bool bang()
    {
        const bool was = armed;
        armed = false;
        return was;
    }

    bool armed = false;
};
