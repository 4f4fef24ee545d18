// Listing and moving 24 windows through the X11 window system, against a bare xcb reference.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/x11/X11WindowSystem.h"
#include "support/X11Session.h"

namespace gridmoor {
namespace {

using testing::X11Session;
// Times listing and moving a fixed set of windows, through X11WindowSystem and, for moves, also
// through plain xcb calls on a separate connection. The benchmarks share one Desk, built on first
// use, and skip with an error when it is not ready. The ones that use the shared window system
// make one untimed pass first, so its state is warm when timing starts. Round trips are counted as
// differences of a running counter, so earlier traffic does not enter the result.
constexpr int windowCount = 24;

// One Xvfb with openbox and one test client holding 24 windows, shared by all benchmarks.
struct Desk {
    // Declared before ws so that it is destroyed after it: the connection closes while the session
    // object still exists.
    std::unique_ptr<X11Session> session;
    std::unique_ptr<x11::X11WindowSystem> ws;
    Pid pid = 0;
    std::vector<xcb_window_t> windows;

    // The lambda runs once, on the first call. An early return leaves ws null, and that failed
    // Desk is kept for later calls, not built again.
    static Desk& get() {
        static Desk desk = [] {
            Desk d;
            d.session = std::make_unique<X11Session>();
            if (!d.session->ok()) return d;
            auto client = d.session->launchTestClient(
                {"--count", std::to_string(windowCount), "--size", "200x150"});
            if (!client) return d;
            // The wait's result is not looked at here; ready() checks the window count afterwards.
            d.session->waitUntil(
                [&] { return d.session->windowsOf(client->pid).size() == windowCount; });
            d.windows = d.session->windowsOf(client->pid);
            d.pid = client->pid;
            d.ws = x11::X11WindowSystem::connect(d.session->display().c_str());
            return d;
        }();
        return desk;
    }
    bool ready() const { return ws && windows.size() == windowCount; }
};

// Frames that differ on every call, so that every write is a real move.
Rect frameFor(int window, int round) {
    // Six columns, with rows 250 apart. Window 8 in round 3 has column 2, row 1 and shift 7, which
    // gives x 627 and y 297. Only the parity of round matters, so consecutive rounds differ but
    // every second one repeats.
    const int column = window % 6, row = window / 6;
    const int shift = (round % 2) * 7;
    return Rect{double(20 + column * 300 + shift), double(40 + row * 250 + shift), 280, 220};
}

// What an action does first: list the application's windows with kind, state, title and frame.
std::size_t list(WindowSystem& ws, Pid pid) {
    std::size_t listed = 0;
    const auto windows = ws.attribute(ws.applicationElement(pid), Attr::windows);
    for (const Element& w : std::get<std::vector<Element>>(*windows)) {
        // DoNotOptimize keeps the compiler from dropping reads whose results nobody uses.
        benchmark::DoNotOptimize(ws.attribute(w, Attr::subrole));
        benchmark::DoNotOptimize(ws.attribute(w, Attr::minimized));
        benchmark::DoNotOptimize(ws.attribute(w, Attr::title));
        benchmark::DoNotOptimize(ws.attribute(w, Attr::position));
        benchmark::DoNotOptimize(ws.attribute(w, Attr::size));
        ++listed;
    }
    return listed;
}

// Listing again with everything already known and kept current by events.
void listWithFrames(benchmark::State& state) {
    Desk& d = Desk::get();
    if (!d.ready()) {
        state.SkipWithError("no X session");
        return;
    }
    // Fills what the window system remembers before the counter is read, so the loop measures
    // repeat listings only.
    list(*d.ws, d.pid);
    const auto before = d.ws->roundTrips();
    std::size_t listed = 0;
    for (auto _ : state)
        listed += list(*d.ws, d.pid);
    state.counters["windows"] = double(listed) / double(state.iterations());
    state.counters["roundTrips"] = double(d.ws->roundTrips() - before) / double(state.iterations());
}
// Real time is used because waiting for the X server costs this process no CPU time.
BENCHMARK(listWithFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first listing of a window system that has not seen these windows yet.
void listWithFramesCold(benchmark::State& state) {
    Desk& d = Desk::get();
    if (!d.ready()) {
        state.SkipWithError("no X session");
        return;
    }
    std::uint64_t trips = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = x11::X11WindowSystem::connect(d.session->display().c_str());
        // Taken after connecting, so the trips made by the connection setup are left out, just as
        // its time is.
        const auto before = fresh->roundTrips();
        state.ResumeTiming();
        benchmark::DoNotOptimize(list(*fresh, d.pid));
        state.PauseTiming();
        trips += fresh->roundTrips() - before;
        // Torn down while timing is paused, so closing the connection is not counted.
        fresh.reset();
        state.ResumeTiming();
    }
    state.counters["roundTrips"] = double(trips) / double(state.iterations());
}
BENCHMARK(listWithFramesCold)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each pass writes all windows first and reads them back afterwards, counting a miss for each
// window whose position or size is absent or not exactly the one requested.
void moveAndReadBack(benchmark::State& state) {
    Desk& d = Desk::get();
    if (!d.ready()) {
        state.SkipWithError("no X session");
        return;
    }
    WindowSystem& ws = *d.ws;
    int round = 0, misses = 0;
    auto move = [&] {
        ++round;
        for (int i = 0; i < windowCount; ++i) {
            const Rect f = frameFor(i, round);
            const Element e{d.windows[i]};
            // Size is written before and after the position, so a pass makes 72 writes for 24
            // windows.
            ws.setAttribute(e, Attr::size, Size{f.width, f.height});
            ws.setAttribute(e, Attr::position, Point{f.x, f.y});
            ws.setAttribute(e, Attr::size, Size{f.width, f.height});
        }
        for (int i = 0; i < windowCount; ++i) {
            const Element e{d.windows[i]};
            auto p = ws.attribute(e, Attr::position);
            auto s = ws.attribute(e, Attr::size);
            const Rect f = frameFor(i, round);
            if (!p || !s || std::get<Point>(*p) != Point{f.x, f.y} ||
                std::get<Size>(*s) != Size{f.width, f.height})
                ++misses;
        }
    };
    move();
    // Drops the misses of the warm-up pass. The reported figure is the total over all iterations,
    // not an average.
    misses = 0;
    const auto before = d.ws->roundTrips();
    for (auto _ : state)
        move();
    state.counters["misses"] = misses;
    state.counters["roundTrips"] = double(d.ws->roundTrips() - before) / double(state.iterations());
}
BENCHMARK(moveAndReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: a minimal xcb program that sends all 24 moves at once and waits for the
// window manager's ConfigureNotify on every client, then reads the frames once.
void rawXcbMoveReference(benchmark::State& state) {
    Desk& d = Desk::get();
    if (!d.ready()) {
        state.SkipWithError("no X session");
        return;
    }
    xcb_connection_t* c = xcb_connect(d.session->display().c_str(), nullptr);
    xcb_ewmh_connection_t ewmh;
    xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(c, &ewmh), nullptr);
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (xcb_window_t w : d.windows)
        xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &mask);
    // The server handles a connection's requests in order, so this reply means the event masks are
    // set before timing begins.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // openbox's decorations for these windows: left, right, top, bottom.
    const std::uint32_t l = 1, r = 1, t = 20, b = 5;
    int round = 1000;
    for (auto _ : state) {
        ++round;
        for (int i = 0; i < windowCount; ++i) {
            const Rect f = frameFor(i, round);
            xcb_ewmh_request_moveresize_window(
                &ewmh, 0, d.windows[i], XCB_GRAVITY_NORTH_WEST, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                static_cast<xcb_ewmh_moveresize_window_opt_flags_t>(
                    XCB_EWMH_MOVERESIZE_WINDOW_X | XCB_EWMH_MOVERESIZE_WINDOW_Y |
                    XCB_EWMH_MOVERESIZE_WINDOW_WIDTH | XCB_EWMH_MOVERESIZE_WINDOW_HEIGHT),
                std::uint32_t(f.x), std::uint32_t(f.y), std::uint32_t(f.width - l - r),
                std::uint32_t(f.height - t - b));
        }
        xcb_flush(c);
        std::vector<xcb_window_t> waiting = d.windows;
        while (!waiting.empty()) {
            pollfd pfd{xcb_get_file_descriptor(c), POLLIN, 0};
            // Gives up after 200 ms without input, so one silent window cannot hang the benchmark.
            if (poll(&pfd, 1, 200) <= 0) break;
            // Drains the queue completely, because events xcb has already read no longer make the
            // descriptor readable for poll.
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
                // The mask removes the top bit, which marks events sent by another client, such as
                // a window manager's synthetic ConfigureNotify.
                if ((e->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY)
                    std::erase(waiting, reinterpret_cast<xcb_configure_notify_event_t*>(e)->window);
                free(e);
            }
        }
        // All requests go out before the first reply is awaited, so the reads overlap instead of
        // costing a round trip each.
        std::vector<xcb_get_geometry_cookie_t> cookies;
        for (xcb_window_t w : d.windows)
            cookies.push_back(xcb_get_geometry(c, w));
        for (auto cookie : cookies)
            free(xcb_get_geometry_reply(c, cookie, nullptr));
    }
    xcb_ewmh_connection_wipe(&ewmh);
    xcb_disconnect(c);
}
BENCHMARK(rawXcbMoveReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace gridmoor

BENCHMARK_MAIN();
