#pragma once

#include <QPointer>

#include <functional>
#include <memory>

class QObject;

// One restartable single-shot timer of the engine.
class EngineTimer
{
public:
    virtual ~EngineTimer();
    // Starts the timer; a running one starts again from now.
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Where the engine's timers come from. The editor runs them on real QTimers; tests and benchmarks hand in
// a ManualClock so that the timer edges can be driven to the millisecond without waiting.
class TimerService
{
public:
    virtual ~TimerService();

    // A timer owned by the caller that calls onTimeout each time it fires.
    virtual std::unique_ptr<EngineTimer> createTimer(std::function<void()> onTimeout) = 0;

    // A fire-and-forget single shot, dropped when context is destroyed before it fires.
    virtual void singleShot(int ms, QObject* context, std::function<void()> fn) = 0;

    // The process-wide service backed by QTimer, for objects on the main thread.
    static TimerService* qtTimers();
};
