// Waiting on the Qt event loop for a condition, with a deadline.
#include "support/QtWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace gridmoor::testing {
namespace {

// Deletes the application when the last test has run, while the process and Qt's own global
// objects are whole: from atexit it went after Qt Network's globals, whose network thread then
// touched what was already gone.
class ApplicationEnd final : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        delete QCoreApplication::instance();
    }
};

}  // namespace

bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    // The timer only guarantees that the loop wakes up for the deadline; events wake it sooner.
    // It repeats because a timer may fire a little before the deadline has passed.
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(std::max(timeout, std::chrono::milliseconds(1)));
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool ensureCoreApplication() {
    static int argc = 1;
    static char name[] = "gridmoor_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        new QCoreApplication(argc, argv);
        // Gone before the process's static objects, taking its children (the network manager
        // and its thread) with it.
        ::testing::UnitTest::GetInstance()->listeners().Append(new ApplicationEnd);
    }
    return true;
}

}  // namespace gridmoor::testing
