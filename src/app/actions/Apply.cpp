// Frame application and verification.
#include "app/actions/Apply.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "app/actions/Animator.h"
#include "app/actions/CycleActions.h"
#include "app/actions/UndoStore.h"
#include "app/screens/ScreenMap.h"
#include "platform/Platform.h"

namespace gridmoor::Apply {
namespace {

std::string truncated(double v) {
    // Converting what no integer holds is undefined; such a frame says so instead.
    if (!(std::fabs(v) < 1e15)) return "?";
    return std::to_string(static_cast<long long>(v));
}

std::string sizeAt(const Rect& r) {
    return truncated(r.width) + "x" + truncated(r.height) + " at " + truncated(r.x) + "," +
           truncated(r.y);
}

bool near(double a, double b) {
    return std::fabs(a - b) <= tolerance;
}

// A window whose own minimum makes it larger than planned keeps the planned corner where its
// whole frame then fits in the usable area of the screen the plan is on, and is shifted back
// inside where it does not; every other window keeps its plan.
Pair keptInside(const Pair& p, const std::vector<Screen>& screens) {
    const Rect allowed = Platform::ws().allowedFrame(p.window.element, p.frame);
    if (allowed.width <= p.frame.width + tolerance && allowed.height <= p.frame.height + tolerance)
        return p;
    for (const Screen& s : screens) {
        const Rect area = ScreenMap::ax(s.visibleFrame, screens);
        if (!area.contains(center(p.frame))) continue;
        Pair kept = p;
        if (kept.frame.x + allowed.width > area.maxX())
            kept.frame.x = std::max(area.minX(), area.maxX() - allowed.width);
        if (kept.frame.y + allowed.height > area.maxY())
            kept.frame.y = std::max(area.minY(), area.maxY() - allowed.height);
        return kept;
    }
    return p;
}

}  // namespace

std::optional<std::string> check(const Pair& pair) {
    const auto got = axFrame(pair.window.element);
    const std::string name = "\"" + pair.window.title + "\": ";
    if (!got) return name + "frame unreadable after move";
    const Rect& want = pair.frame;
    // A window whose own size rules (a terminal's character cells, a maximum) leave it smaller
    // than planned has landed on that size; one they make larger spills over its neighbours
    // and is reported.
    const Rect allowed = Platform::ws().allowedFrame(pair.window.element, want);
    const Rect landed{want.x, want.y, std::min(want.width, allowed.width),
                      std::min(want.height, allowed.height)};
    if (near(got->x, landed.x) && near(got->y, landed.y) && near(got->width, landed.width) &&
        near(got->height, landed.height)) {
        return std::nullopt;
    }
    return name + "wanted " + sizeAt(want) + ", got " + sizeAt(*got);
}

Report frames(const std::vector<Pair>& planned, const std::string& action) {
    const std::string title = action + ": " + std::to_string(planned.size()) + " windows";
    // A tiling manager puts every window back where its tiling wants it: one line says so
    // instead of one per window, and the windows stay as the manager placed them.
    if (Platform::ws().managerTiles()) return Report::make(title, {std::string(tilingProblem)});
    Animator::stopTimer();
    Animator::waiting().clear();
    const std::vector<Screen> screens = Platform::ws().screens();
    std::vector<Pair> pairs;
    for (const Pair& p : planned)
        pairs.push_back(keptInside(p, screens));
    std::vector<AXWindow> windows;
    for (const Pair& p : pairs)
        windows.push_back(p.window);
    UndoStore::record(windows);
    CycleActions::clear();

    WindowSystem& ws = Platform::ws();
    std::vector<Pid> pids;
    for (const Pair& p : pairs) {
        if (std::find(pids.begin(), pids.end(), p.window.pid) == pids.end()) {
            pids.push_back(p.window.pid);
        }
    }
    std::set<Pid> wasOn;
    for (Pid pid : pids) {
        if (axBool(ws.applicationElement(pid), Attr::enhancedUserInterface) == true) {
            wasOn.insert(pid);
        }
    }
    for (Pid pid : pids) {
        ws.setAttribute(ws.applicationElement(pid), Attr::enhancedUserInterface, false);
    }

    for (const Pair& p : pairs) {
        const Size size{p.frame.width, p.frame.height};
        ws.setAttribute(p.window.element, Attr::size, size);
        ws.setAttribute(p.window.element, Attr::position, Point{p.frame.x, p.frame.y});
        ws.setAttribute(p.window.element, Attr::size, size);
    }
    std::vector<const Pair*> missed;
    for (const Pair& p : pairs) {
        if (check(p)) missed.push_back(&p);
    }
    for (const Pair* p : missed) {
        const Point origin{p->frame.x, p->frame.y};
        ws.setAttribute(p->window.element, Attr::position, origin);
        ws.setAttribute(p->window.element, Attr::size, Size{p->frame.width, p->frame.height});
        ws.setAttribute(p->window.element, Attr::position, origin);
    }
    // A manager maximizes a window on the monitor it is on: the frames above have put it there.
    for (const Pair& p : pairs) {
        if (p.maximized) ws.setAttribute(p.window.element, Attr::maximized, true);
    }
    for (Pid pid : pids) {
        if (wasOn.contains(pid)) {
            ws.setAttribute(ws.applicationElement(pid), Attr::enhancedUserInterface, true);
        }
    }

    std::vector<std::string> problems;
    for (const Pair& p : pairs) {
        if (auto problem = check(p)) problems.push_back(std::move(*problem));
    }
    return Report::make(title, std::move(problems));
}

}  // namespace gridmoor::Apply
