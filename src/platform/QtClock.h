// The clock of the running application: wall time, a monotonic timer, and Qt's event-loop timers.
#pragma once

#include <QElapsedTimer>
#include <map>
#include <memory>

#include "platform/Clock.h"

class QTimer;

namespace gridmoor {

class QtClock final : public Clock {
  public:
    QtClock();
    ~QtClock() override;

    WallTime now() override;
    double uptime() override;
    TimerId after(double seconds, std::function<void()> fn) override;
    TimerId every(double seconds, std::function<void()> fn) override;
    void cancel(TimerId id) override;

  private:
    TimerId start(double seconds, bool repeating, std::function<void()> fn);

    QElapsedTimer elapsed_;
    TimerId nextId_ = 1;
    std::map<TimerId, std::unique_ptr<QTimer>> timers_;
};

}  // namespace gridmoor
