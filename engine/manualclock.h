#pragma once

#include "timerservice.h"

#include <QList>
#include <QPointer>
#include <QtGlobal>

class ManualTimer;

// A TimerService on a clock that only moves when told to. Nothing fires on its own: advanceTo() fires,
// in order of their due times, every timer due at or before the new time (timers due at the same
// moment fire in the order they were started), and the time seen by each callback is its due time.
// The clock must outlive the timers it has made.
class ManualClock final : public TimerService
{
public:
    ManualClock();
    ~ManualClock() override;

    std::unique_ptr<EngineTimer> createTimer(std::function<void()> onTimeout) override;
    void singleShot(int ms, QObject* context, std::function<void()> fn) override;

    qint64 now() const { return currentMs; }
    void advanceTo(qint64 ms);
    void advance(qint64 ms) { advanceTo(currentMs + ms); }
    // Timers and single shots that are waiting to fire.
    int pendingCount() const;

private:
    friend class ManualTimer;
    struct Shot
    {
        qint64 due;
        quint64 order;
        QPointer<QObject> context;
        std::function<void()> fn;
    };

    qint64 currentMs = 0;
    quint64 nextOrder = 0;
    QList<ManualTimer*> timers;
    QList<Shot> shots;
};
