/*
 * Implements the engine's timer interface on QTimer. Each created timer wraps one single-shot
 * QTimer whose timeout runs the caller's callback. The service is a function-local static, built
 * on first use and shared by the whole process.
 */
#include "timerservice.h"

#include <QTimer>

EngineTimer::~EngineTimer() = default;
TimerService::~TimerService() = default;

namespace {

class QtEngineTimer final : public EngineTimer
{
public:
    explicit QtEngineTimer(std::function<void()> onTimeout)
    {
        // Single-shot, so each start() gives one timeout.
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, std::move(onTimeout));
    }
    void start(int ms) override { timer.start(ms); }
    void stop() override { timer.stop(); }
    bool isActive() const override { return timer.isActive(); }

private:
    QTimer timer;
};

class QtTimerService final : public TimerService
{
public:
    std::unique_ptr<EngineTimer> createTimer(std::function<void()> onTimeout) override
    {
        return std::make_unique<QtEngineTimer>(std::move(onTimeout));
    }
    void singleShot(int ms, QObject* context, std::function<void()> fn) override
    {
        QTimer::singleShot(ms, context, std::move(fn));
    }
};

} // namespace

TimerService* TimerService::qtTimers()
{
    static QtTimerService service;
    return &service;
}
