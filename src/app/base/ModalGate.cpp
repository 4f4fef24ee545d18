// Holding back work while a prompt is open.
#include "app/base/ModalGate.h"

#include <deque>

#include "platform/Platform.h"

namespace gridmoor::ModalGate {
namespace {
int holds = 0;
std::deque<std::function<void()>> waiting;
bool drainPlanned = false;

void drain() {
    drainPlanned = false;
    // Work that opens a prompt of its own holds the gate again; the rest waits for that one.
    while (holds == 0 && !waiting.empty()) {
        const std::function<void()> work = std::move(waiting.front());
        waiting.pop_front();
        work();
    }
}
}  // namespace

Hold::Hold() {
    ++holds;
}

Hold::~Hold() {
    if (--holds == 0 && !waiting.empty() && !drainPlanned) {
        drainPlanned = true;
        Platform::clock().after(0, drain);
    }
}

bool held() {
    return holds > 0;
}

void runOrQueue(std::function<void()> work) {
    if (holds == 0 && waiting.empty()) {
        work();
        return;
    }
    waiting.push_back(std::move(work));
}

void reset() {
    holds = 0;
    waiting.clear();
    drainPlanned = false;
}

}  // namespace gridmoor::ModalGate
