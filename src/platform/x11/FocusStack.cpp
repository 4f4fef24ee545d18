// Focus and stacking: the history of active windows, each application's focused window, the
// front application, raising and main windows.
#include "platform/x11/FocusStack.h"

#include <algorithm>

#include "platform/x11/X11Connection.h"

namespace gridmoor::x11 {
namespace {

// Answers which window of a process counts as focused by trying the root's active window, then the
// history, then the server's stacking order. Active window changes feed the history through
// activeChanged, and makeMain also puts a window first there without giving it the focus.
// frontPid_ is kept apart from the history and moves only when an active window with a known
// process differs from it. The history is capped, so a window pushed off its end is ranked by
// stacking alone.
constexpr std::size_t historyLength = 64;

bool contains(const std::vector<xcb_window_t>& v, xcb_window_t w) {
    return std::find(v.begin(), v.end(), w) != v.end();
}

}  // namespace

// Starts from the window already active, so frontPid_ and the history can be filled before the
// first change arrives.
FocusStack::FocusStack(X11Connection& conn, WindowCache& cache, AppIdentity& identity)
    : conn_(conn), cache_(cache), identity_(identity) {
    const RootState root = cache_.readRoot();
    if (root.active != XCB_WINDOW_NONE) {
        history_.push_front(root.active);
        frontPid_ = identity_.pidOfWindow(root.active);
    }
}

void FocusStack::remember(xcb_window_t window) {
    // Erasing first keeps each window in the history once: with A, B, C held, remembering C gives
    // C, A, B and not a second C.
    std::erase(history_, window);
    history_.push_front(window);
    if (history_.size() > historyLength) history_.pop_back();
}

std::optional<Pid> FocusStack::activeChanged(xcb_window_t active) {
    // None leaves both the history and frontPid_ untouched, so going from A through None back to A
    // reports no change of application.
    if (active == XCB_WINDOW_NONE) return std::nullopt;
    remember(active);
    const auto pid = identity_.pidOfWindow(active);
    // A window of unknown process is already in the history by now, but it can't become the front
    // application.
    if (!pid || pid == frontPid_) return std::nullopt;
    frontPid_ = pid;
    return pid;
}

void FocusStack::forget(xcb_window_t window) {
    std::erase(history_, window);
}

std::optional<xcb_window_t> FocusStack::topmost(const std::vector<xcb_window_t>& windows) {
    if (windows.empty()) return std::nullopt;
    auto tree =
        conn_.get<xcb_query_tree_reply_t>(xcb_query_tree(conn_.xcb(), conn_.root()).sequence);
    // Without the tree there is no order to compare, so the first window given stands in.
    if (!tree) return windows.front();
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // The server lists children from bottom to top, so a higher index means nearer the top.
    const std::vector<xcb_window_t> stack(children,
                                          children + xcb_query_tree_children_length(tree.get()));
    // The stack holds only direct children of the root, and a manager may have put a client inside
    // its own frame, so each window is ranked by its top-level ancestor.
    const std::vector<xcb_window_t> ancestor = topLevels(conn_, windows);
    std::optional<xcb_window_t> best;
    std::ptrdiff_t bestIndex = -1;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const auto it = std::find(stack.begin(), stack.end(), ancestor[i]);
        const std::ptrdiff_t index = it == stack.end() ? -1 : it - stack.begin();
        // A window whose ancestor isn't in the stack has index -1 and wins only if no listed one
        // exists: indexes -1, 4, 2 pick the second window. Equal indexes keep the earlier window.
        if (!best || index > bestIndex) {
            best = windows[i];
            bestIndex = index;
        }
    }
    return best;
}

std::optional<Element> FocusStack::focusedWindow(Pid pid) {
    const RootState root = cache_.readRoot();
    // Fetches the facts for all clients together, so the loop below only looks them up.
    cache_.ensure(root.clients, identityFacts | propsFacts);
    std::vector<xcb_window_t> mine, visible;
    for (xcb_window_t w : root.clients) {
        const CachedWindow* entry = cache_.find(w);
        if (entry == nullptr || !entry->identity) continue;
        if (identity_.pidOf(w, *entry->identity) != pid) continue;
        mine.push_back(w);
        if (entry->props && onCurrentDesktop(*entry->props, root.currentDesktop, *conn_.ewmh()))
            visible.push_back(w);
    }
    if (mine.empty()) return std::nullopt;
    // The root's active window is asked before the history, which may not have taken in the latest
    // change yet.
    if (contains(mine, root.active)) return Element{root.active};
    for (xcb_window_t w : history_)
        if (contains(mine, w)) return Element{w};
    // Windows on other desktops compete only when the process has none on the current one.
    auto top = topmost(visible.empty() ? mine : visible);
    if (!top) return std::nullopt;
    return Element{*top};
}

std::optional<bool> FocusStack::isMain(xcb_window_t window) {
    const auto pid = identity_.pidOfWindow(window);
    // An unknown process gives no answer, whereas a known one without listed windows gives false.
    if (!pid) return std::nullopt;
    return focusedWindow(*pid) == Element{window};
}

void FocusStack::raise(xcb_window_t window) {
    // A pager's restack request; fluxbox ignores every raise-only request, activation works.
    xcb_ewmh_request_restack_window(conn_.ewmh(), conn_.screenNumber(), window, XCB_WINDOW_NONE,
                                    XCB_STACK_MODE_ABOVE);
    conn_.flush();
}

void FocusStack::makeMain(xcb_window_t window) {
    const auto pid = identity_.pidOfWindow(window);
    // The check on pid also keeps two unknown processes from comparing equal below.
    if (!pid || cache_.get(window, propsFacts) == nullptr) return;
    const RootState root = cache_.readRoot();
    const auto activePid =
        root.active != XCB_WINDOW_NONE ? identity_.pidOfWindow(root.active) : std::nullopt;
    if (activePid == pid) {
        activate(window, root);
        return;
    }
    raise(window);
    // Focus comes back to this window when its application is next in front. The history is
    // searched per application, so putting it first moves no other application's window.
    remember(window);
}

void FocusStack::activate(xcb_window_t window, const RootState& root) {
    const CachedWindow* entry = cache_.get(window, propsFacts);
    if (entry == nullptr) return;
    xcb_ewmh_connection_t* e = conn_.ewmh();
    const WindowProps& props = *entry->props;
    // Some managers ignore activation of a window on another desktop: go there first.
    if (props.desktop && root.currentDesktop && !onCurrentDesktop(props, root.currentDesktop, *e))
        xcb_ewmh_request_change_current_desktop(e, conn_.screenNumber(), *props.desktop,
                                                XCB_CURRENT_TIME);
    // The source type marks the request as coming from a pager-like tool, acting for the user, and
    // not from the window's own application. The desktop change goes out ahead of it in the same
    // flush.
    xcb_ewmh_request_change_active_window(e, conn_.screenNumber(), window,
                                          XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME,
                                          root.active);
    conn_.flush();
}

}  // namespace gridmoor::x11
