// Saving and restoring arrangements.
#include "app/restore/SaveRestore.h"

#include <algorithm>
#include <set>

#include "app/actions/Apply.h"
#include "app/actions/LayoutActions.h"
#include "app/arrangements/ArrangementStore.h"
#include "app/ax/AXWindow.h"
#include "app/base/ActionError.h"
#include "app/base/AppNames.h"
#include "app/prompts/Prompt.h"
#include "app/screens/DisplayKey.h"
#include "app/targets/FrontTracker.h"
#include "core/ReadingOrder.h"
#include "core/WindowMatching.h"
#include "platform/Platform.h"

namespace gridmoor {
namespace {

// Captures the windows of a scope as an arrangement and later moves them back. capture numbers the
// live windows in reading order; restore pairs saved and live windows for each application and
// gives the moves to Apply::frames. The actions at the end settle the scope and run both through
// LayoutActions. Saved and live windows are ordered with this same band, because matching is given
// both orders.
constexpr double band = 60;

struct LiveWindow {
    AXWindow window;
    Rect frame;
};

// A window whose frame cannot be read is dropped here, so the later steps can count on a frame for
// each window.
std::vector<LiveWindow> readableWindows(const Scope& scope) {
    std::vector<LiveWindow> live;
    for (const AXWindow& w : AppWindows::of(scope)) {
        if (auto frame = axFrame(w.element)) live.push_back({w, *frame});
    }
    return live;
}

// Nothing when the pid is not in the list, for example when the application ended before the list
// was read. In restore an empty result equals no bundle id, so such a window is neither moved nor
// reported.
std::optional<std::string> bundleIdOf(Pid pid, const std::vector<RunningApp>& running) {
    for (const RunningApp& app : running) {
        if (app.pid == pid) return app.bundleId;
    }
    return std::nullopt;
}

// Keeps the order of its input, so the indexes readingOrder returns for these frames also fit the
// windows.
std::vector<Rect> framesOf(const std::vector<LiveWindow>& windows) {
    std::vector<Rect> frames;
    for (const LiveWindow& w : windows)
        frames.push_back(w.frame);
    return frames;
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

namespace SaveRestore {

Arrangement capture(const Scope& scope, const std::string& name) {
    WindowSystem& ws = Platform::ws();
    if (!ws.isTrusted()) throw ActionError::noAccess(ws.displayLost(), ws.accessProblem().detail);
    std::vector<LiveWindow> live = readableWindows(scope);
    // A frame the file cannot hold would make the whole file refuse to load; such a window (of
    // no size) is left out.
    std::erase_if(live, [](const LiveWindow& w) { return !SavedWindow::showable(w.frame); });
    // Tested after the removal above, so a scope with nothing but windows of no size counts as
    // having none.
    if (live.empty()) throw ActionError::noWindows(scope.name);
    // A group's arrangement carries the group's id as its bundleId, which names no application, so
    // each of its windows records its own. Otherwise the field stays unset and restore falls back
    // on the arrangement's bundleId.
    const bool group = scope.id.starts_with(groupPrefix);
    const std::vector<RunningApp> running = group ? ws.runningApps() : std::vector<RunningApp>{};

    Arrangement a;
    a.name = name;
    a.bundleId = scope.id;
    a.appName = scope.name;
    a.displayKey = DisplayKey::current();
    a.displayLabel = DisplayKey::label();
    a.updated = Platform::clock().now();
    int k = 0;
    // The result is a list of indexes into live. If it is 2, 0, 1, then live[2] is saved first
    // with order 0, live[0] with order 1 and live[1] with order 2.
    for (int i : readingOrder(framesOf(live), band)) {
        const LiveWindow& w = live[static_cast<std::size_t>(i)];
        SavedWindow saved{w.window.title, k++, w.frame, std::nullopt,
                          axBool(w.window.element, Attr::maximized) == true};
        if (group) saved.app = bundleIdOf(w.window.pid, running);
        a.windows.push_back(std::move(saved));
    }
    return a;
}

Report restore(const Arrangement& arrangement, const Scope& scope) {
    WindowSystem& ws = Platform::ws();
    if (!ws.isTrusted()) throw ActionError::noAccess(ws.displayLost(), ws.accessProblem().detail);
    const std::vector<LiveWindow> live = readableWindows(scope);
    const std::vector<RunningApp> running = ws.runningApps();
    const auto ownerOf = [&](const SavedWindow& s) { return s.app.value_or(arrangement.bundleId); };

    std::vector<Apply::Pair> moves;
    std::vector<std::string> problems;
    // Matching is done for one application at a time, so that an "Untitled" window saved from one
    // is not paired with an "Untitled" window of another in the same group.
    for (const std::string& b : scope.bundleIds) {
        std::vector<const SavedWindow*> saved;
        for (const SavedWindow& s : arrangement.windows) {
            if (ownerOf(s) == b) saved.push_back(&s);
        }
        // The frames are those read when listing: one reading, so a window closing in between
        // cannot be half in.
        std::vector<LiveWindow> mine;
        for (const LiveWindow& w : live) {
            if (bundleIdOf(w.window.pid, running) == b) mine.push_back(w);
        }
        std::vector<SavedTitle> savedTitles;
        for (const SavedWindow* s : saved)
            savedTitles.push_back({s->title, s->order});
        std::vector<std::string> liveTitles;
        for (const LiveWindow& w : mine)
            liveTitles.push_back(w.window.title);
        const MatchResult match =
            matchWindows(savedTitles, liveTitles, readingOrder(framesOf(mine), band));

        // The indexes in the result count within saved and mine, not within the whole arrangement
        // or live. A pair of saved 1 and live 0 moves mine[0] to the frame of saved[1], so neither
        // list may be reordered before this point.
        for (const MatchPair& p : match.pairs) {
            const SavedWindow& s = *saved[static_cast<std::size_t>(p.saved)];
            moves.push_back({mine[static_cast<std::size_t>(p.live)].window, s.frame, s.maximized});
        }
        for (int s : match.missing) {
            problems.push_back(quoted(saved[static_cast<std::size_t>(s)]->title) +
                               " is saved but not open");
        }
        for (int l : match.extra) {
            problems.push_back(quoted(mine[static_cast<std::size_t>(l)].window.title) +
                               " is not in " + quoted(arrangement.name) + ", left where it is");
        }
    }
    // The loop above visits just the bundle ids now in the scope. Windows saved from an
    // application since taken out of the group would go unmentioned without this second pass.
    for (const SavedWindow& s : arrangement.windows) {
        const std::string owner = ownerOf(s);
        if (std::find(scope.bundleIds.begin(), scope.bundleIds.end(), owner) !=
            scope.bundleIds.end()) {
            continue;
        }
        problems.push_back(quoted(s.title) + " is from " + AppNames::name(owner) +
                           ", which is no longer in " + quoted(scope.name));
    }

    // An incomplete match is no error: the windows that were paired are moved, and the rest are
    // listed after the problems Apply itself reports.
    Report report = Apply::frames(moves, "Restore " + quoted(arrangement.name));
    report.problems.insert(report.problems.end(), problems.begin(), problems.end());
    return report;
}

}  // namespace SaveRestore

namespace ArrangementActions {
namespace {
// The scope comes from the arrangement, so update and restore do not depend on which application
// is in front. Testing for running applications first lets the user hear that none runs, not that
// there are no windows.
Scope runningScope(const Arrangement& arrangement) {
    Scope scope = Scope::of(arrangement);
    if (Scope::apps(scope).empty()) throw ActionError::notRunning(scope.name);
    return scope;
}
}  // namespace

void saveNew() {
    LayoutActions::run("Save Arrangement", {}, []() -> std::optional<Report> {
        // Settled before the prompt opens, because the prompt brings Gridmoor itself to the front.
        // The capture below uses this same scope.
        const Scope scope = Scope::of(FrontTracker::shared().front());
        std::set<std::string> taken;
        // Names are compared within this scope and display key alone, so the same name may be used
        // for another application or other displays.
        for (const Arrangement& a : ArrangementStore::forScope(scope.id, DisplayKey::current())) {
            taken.insert(a.name);
        }
        // Finds the lowest free number: with "Arrangement 1" and "Arrangement 3" taken it stops at
        // 2.
        int n = 1;
        while (taken.contains("Arrangement " + std::to_string(n)))
            ++n;
        const auto name = Prompt::ask("Save arrangement for " + scope.name,
                                      "Arrangement " + std::to_string(n), Prompt::name(taken));
        if (!name) return std::nullopt;
        // Captured after the answer, so the windows are saved as they stand once the name is
        // accepted, not as they stood when the prompt opened.
        const Arrangement a = SaveRestore::capture(scope, *name);
        ArrangementStore::upsert(a);
        return Report::make("Saved " + quoted(*name) + " for " + scope.name + ": " +
                            std::to_string(a.windows.size()) + " windows");
    });
}

void update(const Arrangement& arrangement) {
    LayoutActions::run("Update Arrangement", {}, [&] {
        const Scope scope = runningScope(arrangement);
        // Builds a fresh arrangement that keeps just the name, with nothing merged from the old
        // windows. If it throws, upsert is not reached and the stored arrangement stays as it was.
        const Arrangement a = SaveRestore::capture(scope, arrangement.name);
        ArrangementStore::upsert(a);
        return std::optional(Report::make("Updated " + quoted(a.name) + ": " +
                                          std::to_string(a.windows.size()) + " windows"));
    });
}

// The restore without the runner: the report is returned and an ActionError reaches the caller.
// restore below wraps it in LayoutActions::run.
Report restoreBody(const Arrangement& arrangement) {
    return SaveRestore::restore(arrangement, runningScope(arrangement));
}

void restore(const Arrangement& arrangement) {
    LayoutActions::run("Restore Arrangement", {},
                       [&] { return std::optional(restoreBody(arrangement)); });
}

}  // namespace ArrangementActions
}  // namespace gridmoor
