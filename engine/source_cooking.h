#pragma once

#include "onebang.h"
#include "scale.h"

#include <QObject>

#include <memory>

class EngineTimer;
class Host;

// Key-on detection: one key-on per press, with the peak pressure of the press as its velocity. The
// key-on comes at the first drop of pressure or 20 ms after the key went on, whichever is first. Like
// the device, one instance serves all keys: the last pressure, the latches and the timers are shared.
class Source_Cooking : public QObject
{
    Q_OBJECT

public:
    static constexpr int kFootOnMs = 20;
    static constexpr int kFootOffMs = 60;
    static constexpr int kKeyOnMs = 80;

    explicit Source_Cooking(Host* host);
    ~Source_Cooking() override;

    void footOn();
    void footOff();
    void footOnOff(bool) {}
    void raw_key_pressure();
    void minus_pressure_source(double x);
    void keyOn_start(double value);
    void keyOn();
    void plus_pressure_source(double) {}
    // Forgets the press in progress: the timers stop, the last pressure is 0 and both latches are armed,
    // as at start-up.
    void rearm();

    Host* host;
    std::unique_ptr<EngineTimer> footOnTimer;
    std::unique_ptr<EngineTimer> footOffTimer;
    std::unique_ptr<EngineTimer> keyOnTimer;
    double lastPressure = 0;
    // One key-on per press: taken by the key-on, armed again 60 ms after a key goes off.
    OneBang footBang;
    // At most one key-on every 80 ms.
    OneBang keyOnBang;
    Scale velocityScale{0, 127, 0, 127};
    double clampLow = 0.0;
    double clampHigh = 127.0;

public slots:
    void slot_footOn();
    void slot_footOff();
    void slot_keyOn();
};
