// The clock of the running application, backed by Qt's event-loop timers.
#include "platform/QtClock.h"

#include <QTimer>
#include <cmath>

namespace gridmoor {

QtClock::QtClock() {
    elapsed_.start();
}

QtClock::~QtClock() = default;

Clock::WallTime QtClock::now() {
    return std::chrono::system_clock::now();
}

double QtClock::uptime() {
    return static_cast<double>(elapsed_.nsecsElapsed()) / 1e9;
}

Clock::TimerId QtClock::after(double seconds, std::function<void()> fn) {
    return start(seconds, false, std::move(fn));
}

Clock::TimerId QtClock::every(double seconds, std::function<void()> fn) {
    return start(seconds, true, std::move(fn));
}

void QtClock::cancel(TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    // The timer may be the one whose callback is running; let the event loop delete it.
    it->second->stop();
    it->second.release()->deleteLater();
    timers_.erase(it);
}

Clock::TimerId QtClock::start(double seconds, bool repeating, std::function<void()> fn) {
    const TimerId id = nextId_++;
    auto timer = std::make_unique<QTimer>();
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeating);
    timer->setInterval(static_cast<int>(std::lround(std::max(0.0, seconds) * 1000.0)));
    QObject::connect(timer.get(), &QTimer::timeout, [this, id, repeating, fn = std::move(fn)] {
        if (!repeating) cancel(id);
        fn();
    });
    timer->start();
    timers_[id] = std::move(timer);
    return id;
}

}  // namespace gridmoor
