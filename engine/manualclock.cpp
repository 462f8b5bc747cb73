/*
 * Drives timers from a counter that moves only on request. ManualTimer objects add themselves to
 * the clock's timers list, single shots go into shots, and advanceTo fires whichever is due first,
 * one at a time. Timers and shots take their tie-break order from the same nextOrder counter, so
 * among equal due times creation order decides across both kinds.
 */
#include "manualclock.h"

class ManualTimer final : public EngineTimer
{
public:
    ManualTimer(ManualClock* clock, std::function<void()> onTimeout)
        : clock(clock), onTimeout(std::move(onTimeout))
    {
        clock->timers.append(this);
    }
    ~ManualTimer() override
    {
        if (clock)
            clock->timers.removeOne(this);
    }
    void start(int ms) override
    {
        if (!clock)
            return;
        active = true;
        due = clock->currentMs + ms;
        order = clock->nextOrder++;
    }
    void stop() override { active = false; }
    bool isActive() const override { return active; }

    ManualClock* clock;
    std::function<void()> onTimeout;
    bool active = false;
    qint64 due = 0;
    quint64 order = 0;
};

ManualClock::ManualClock() = default;

ManualClock::~ManualClock()
{
    // Timers that outlive the clock see a null clock, so their destructor and start() leave it
    // alone.
    for (ManualTimer* timer : std::as_const(timers))
        timer->clock = nullptr;
}

std::unique_ptr<EngineTimer> ManualClock::createTimer(std::function<void()> onTimeout)
{
    return std::make_unique<ManualTimer>(this, std::move(onTimeout));
}

void ManualClock::singleShot(int ms, QObject* context, std::function<void()> fn)
{
    shots.append(Shot{currentMs + ms, nextOrder++, context, std::move(fn)});
}

void ManualClock::advanceTo(qint64 ms)
{
    // Callbacks may start, stop or add timers, so the earliest one is searched afresh after each firing.
    for (;;) {
        ManualTimer* timer = nullptr;
        int shot = -1;
        qint64 due = ms;
        quint64 order = 0;
        // The first candidate only has to be due by ms; each later one must beat the best so far
        // on due time, then on order.
        auto earlier = [&](qint64 d, quint64 o) {
            return (timer == nullptr && shot < 0) ? d <= ms : (d < due || (d == due && o < order));
        };
        for (ManualTimer* t : std::as_const(timers)) {
            if (t->active && earlier(t->due, t->order)) {
                timer = t;
                shot = -1;
                due = t->due;
                order = t->order;
            }
        }
        for (int i = 0; i < shots.size(); ++i) {
            if (earlier(shots[i].due, shots[i].order)) {
                timer = nullptr;
                shot = i;
                due = shots[i].due;
                order = shots[i].order;
            }
        }
        if (timer == nullptr && shot < 0)
            break;
        // qMax keeps time from moving back for an entry due before the current time, e.g. one
        // started with a negative delay.
        currentMs = qMax(currentMs, due);
        if (timer) {
            // Cleared before the callback so that the callback can start the timer again.
            timer->active = false;
            timer->onTimeout();
        } else {
            // Taken out before it runs, so a callback that adds shots cannot shift the index; a
            // shot whose context was destroyed is dropped.
            Shot fired = shots.takeAt(shot);
            if (fired.context)
                fired.fn();
        }
    }
    currentMs = qMax(currentMs, ms);
}

int ManualClock::pendingCount() const
{
    int count = int(shots.size());
    for (const ManualTimer* timer : timers)
        count += timer->active ? 1 : 0;
    return count;
}
