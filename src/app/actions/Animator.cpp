// Eased window animations on the clock's 15 ms tick.
#include "app/actions/Animator.h"

#include <memory>
#include <optional>
#include <set>

#include "core/ZoomGeometry.h"
#include "platform/Platform.h"

namespace gridmoor::Animator {
namespace {

// Plays one set of window moves at a time. A run computes each window's whole path up front and
// starts a repeating timer; each tick writes one frame per window, and the last one stops the
// timer, calls the completion and then runs the queued work. The timer id, the apps whose enhanced
// user interface must come back on, and the queue are shared by all runs.
struct Animation {
    std::vector<Move> moves;
    std::vector<std::vector<Rect>> paths;
    int steps = 1;
    int k = 0;
    std::function<void()> done;
};

std::optional<Clock::TimerId> timer;
std::set<Pid> turnBackOn;
std::vector<std::function<void()>> queued;

// Size goes out on both sides of the move, so a size the window limited at its old place is asked
// for again at the new one.
void writeFrame(Element element, const Rect& f) {
    WindowSystem& ws = Platform::ws();
    ws.setAttribute(element, Attr::size, Size{f.width, f.height});
    ws.setAttribute(element, Attr::position, Point{f.x, f.y});
    ws.setAttribute(element, Attr::size, Size{f.width, f.height});
}

void onTick(const std::shared_ptr<Animation>& a) {
    for (std::size_t i = 0; i < a->moves.size(); ++i) {
        writeFrame(a->moves[i].window.element, a->paths[i][static_cast<std::size_t>(a->k)]);
    }
    a->k += 1;
    if (a->k < a->steps) return;
    // Stopping before the completion makes running() false there, so the completion or the queued
    // work can start a new animation without this tick cancelling it afterwards.
    stopTimer();
    if (a->done) a->done();
    // Work queued from here on waits for the next animation.
    auto work = std::move(queued);
    queued.clear();
    for (auto& fn : work)
        fn();
}

}  // namespace

void run(std::vector<Move> moves, double seconds, std::function<void()> done) {
    // Cancels the earlier timer while its id is still held; the assignment at the end would
    // overwrite it.
    stopTimer();
    auto a = std::make_shared<Animation>();
    const int frames = static_cast<int>(seconds / tick);
    // For example 0.2 s gives 13 steps (13.3 cut down), while 0.02 s gives 1, a single jump.
    a->steps = frames < 2 ? 1 : frames;
    for (const Move& m : moves)
        a->paths.push_back(zoomSteps(m.start, m.end, a->steps));
    // The paths above read the moves, so they are handed over after that loop.
    a->moves = std::move(moves);
    a->done = std::move(done);

    WindowSystem& ws = Platform::ws();
    std::set<Pid> pids;
    for (const Move& m : a->moves)
        pids.insert(m.window.pid);
    for (Pid pid : pids) {
        if (axBool(ws.applicationElement(pid), Attr::enhancedUserInterface) == true) {
            turnBackOn.insert(pid);
        }
    }
    for (Pid pid : pids)
        ws.setAttribute(ws.applicationElement(pid), Attr::enhancedUserInterface, false);
    timer = Platform::clock().every(tick, [a] { onTick(a); });
}

void stopTimer() {
    if (timer) {
        Platform::clock().cancel(*timer);
        timer.reset();
    }
    // Runs even without a timer; the set is then empty. Queued work is left in place.
    WindowSystem& ws = Platform::ws();
    for (Pid pid : turnBackOn) {
        ws.setAttribute(ws.applicationElement(pid), Attr::enhancedUserInterface, true);
    }
    turnBackOn.clear();
}

bool running() {
    return timer.has_value();
}

std::vector<std::function<void()>>& waiting() {
    return queued;
}

}  // namespace gridmoor::Animator
