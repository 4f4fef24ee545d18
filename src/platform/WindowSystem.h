// The window-system layer: everything Gridmoor asks of the desktop it runs on, and nothing more.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/Geometry.h"
#include "core/LogLine.h"

namespace gridmoor {

using Pid = std::int32_t;

// A handle on an application or one of its windows, as the accessibility layer hands them out.
// Two handles of the same window compare equal and hash alike for as long as the window lives;
// a default-constructed handle names nothing.
struct Element {
    std::uint64_t id = 0;

    explicit operator bool() const { return id != 0; }
    friend bool operator==(const Element&, const Element&) = default;
};

// Attribute names callers use; backends answer exactly these.
namespace Attr {
inline constexpr std::string_view windows = "AXWindows";
inline constexpr std::string_view focusedWindow = "AXFocusedWindow";
inline constexpr std::string_view enhancedUserInterface = "AXEnhancedUserInterface";
inline constexpr std::string_view subrole = "AXSubrole";
inline constexpr std::string_view minimized = "AXMinimized";
// Whether the window is maximized (both ways); written true, it is maximized where it is.
inline constexpr std::string_view maximized = "AXMaximized";
inline constexpr std::string_view title = "AXTitle";
inline constexpr std::string_view position = "AXPosition";
inline constexpr std::string_view size = "AXSize";
inline constexpr std::string_view main = "AXMain";
inline constexpr std::string_view standardWindow = "AXStandardWindow";
inline constexpr std::string_view raise = "AXRaise";
}  // namespace Attr

// An attribute value: a boolean, a text, a point, a size, one element or a list of elements.
using AXValue = std::variant<bool, std::string, Point, Size, Element, std::vector<Element>>;

enum class ActivationPolicy { regular, accessory, prohibited };

// A running application as the workspace sees it at the moment it was asked.
struct RunningApp {
    Pid pid = 0;
    std::optional<std::string> bundleId;
    std::optional<std::string> localizedName;
    ActivationPolicy policy = ActivationPolicy::regular;
    bool hidden = false;

    // One process is one application, whatever its names say at the time.
    friend bool operator==(const RunningApp& a, const RunningApp& b) { return a.pid == b.pid; }
};

// An installed application found by its bundle identifier.
struct InstalledApp {
    std::string location;
    std::string displayName;
};

// A display. Frames use the bottom-left-origin convention: the origin is the bottom-left corner of
// the main display (the first of `screens()`), y grows upwards.
struct Screen {
    std::string id;  // the backend's stable name for this display while it is connected
    Rect frame;
    Rect visibleFrame;         // the frame minus docks and panels
    std::uint32_t number = 0;  // the display number callers file displays under
    std::uint32_t vendor = 0;
    std::uint32_t model = 0;
    std::uint32_t serial = 0;
    std::string localizedName;

    friend bool operator==(const Screen&, const Screen&) = default;
};

// Why other applications' windows cannot be reached, in words for the user. Each backend has its
// own reasons, and only it knows which one holds.
struct AccessProblem {
    std::string reason;   // title case, in the menu row's parentheses: "No EWMH Window Manager"
    std::string detail;   // lower case, in an action's error: "no EWMH window manager running"
    std::string heading;  // the explanation's heading
    std::string advice;   // the explanation: what is missing and what the user can do about it

    // An X display without an EWMH window manager: the X11 backend's one reason, which the
    // simulated desktop gives too unless a test sets another.
    static AccessProblem noEwmhManager() {
        return {"No EWMH Window Manager", "no EWMH window manager running",
                "Gridmoor cannot reach other applications' windows",
                "No window manager that follows the EWMH standard runs on this display, so "
                "windows can be neither listed nor moved. Start the window manager of your "
                "desktop (or any EWMH window manager); Gridmoor notices it by itself."};
    }

    friend bool operator==(const AccessProblem&, const AccessProblem&) = default;
};

// Every failure here is an absent value or an empty list; nothing throws. All calls are made on
// the main thread, and notifications are delivered there too.
class WindowSystem {
  public:
    virtual ~WindowSystem() = default;

    // --- Trust -------------------------------------------------------------------------------
    // Whether Gridmoor may read and move other applications' windows right now; never cached.
    virtual bool isTrusted() = 0;
    // Asks the user for the access right where the desktop has such a prompt; may do nothing.
    virtual void requestTrust() = 0;
    // Why access is missing; asked only while `isTrusted()` is false, and then answered afresh.
    virtual AccessProblem accessProblem() = 0;
    // Whether the connection to the display has gone for good: nothing can be reached any more,
    // and the instance is about to end.
    virtual bool displayLost() = 0;

    // --- Window manager ----------------------------------------------------------------------
    // Whether the desktop's window manager keeps every window where it wants it (a tiling
    // manager): a frame written to any window does not stay, the manager puts it back in its
    // tiling. Callers that write frames can then say so once rather than report every window.
    // False when the manager lets windows be placed, when it is not known, and without one.
    // Asked afresh each time: the manager may be replaced while Gridmoor runs.
    virtual bool managerTiles() = 0;

    // --- Elements ----------------------------------------------------------------------------
    // The element of a running application, made afresh for each use.
    virtual Element applicationElement(Pid pid) = 0;
    // Later requests to this application element give up after `seconds` without an answer;
    // requests to its window elements keep the default.
    virtual void setMessagingTimeout(Element app, double seconds) = 0;
    // Reads a named attribute. Absent on any failure: unknown element, closed window, no such
    // attribute, an application that did not answer in time.
    virtual std::optional<AXValue> attribute(Element element, std::string_view name) = 0;
    // Writes a named attribute. The outcome is not reported: callers learn whether a frame
    // write took effect only by reading the frame back, and a read after a write sees its effect.
    // "AXMain" set to true makes the window its application's main window, the one that
    // application's "AXFocusedWindow" gives next; it never takes the focus from another
    // application.
    virtual void setAttribute(Element element, std::string_view name, const AXValue& value) = 0;
    // The frame a window's own size rules (size steps counted from a base size, minimum,
    // maximum) let it take when `planned` (window coordinates, as "AXPosition" and "AXSize") is
    // written to it: the planned corner with the size a window manager that honours those rules
    // gives. The planned frame itself for a window without such rules, and for one that cannot
    // be read.
    virtual Rect allowedFrame(Element window, const Rect& planned) = 0;
    // Performs a named action ("AXRaise") on a window element; the outcome is not reported.
    virtual void performAction(Element element, std::string_view name) = 0;

    // --- Workspace ---------------------------------------------------------------------------
    virtual Pid ownPid() = 0;
    virtual std::vector<RunningApp> runningApps() = 0;
    // The application in front, possibly Gridmoor itself, possibly none.
    virtual std::optional<RunningApp> frontmostApp() = 0;
    // Every running instance of one bundle identifier, in the desktop's order.
    virtual std::vector<RunningApp> runningApps(std::string_view bundleId) = 0;
    // The installed application of a bundle identifier, if the desktop knows one. A running
    // application the desktop has no record of counts as installed for as long as it runs, under
    // its own name.
    virtual std::optional<InstalledApp> installedApp(std::string_view bundleId) = 0;
    // Every application the desktop lists as installed, by bundle identifier.
    virtual std::vector<std::pair<std::string, InstalledApp>> installedApps() = 0;
    // Opens a URL with the desktop's handler; false when it could not be handed over.
    virtual bool openURL(std::string_view url) = 0;

    // Notifications, delivered on the main thread for the life of the process. Each kind has one
    // callback: registering replaces the one registered before, and an empty function removes
    // it. Callers that need several share one callback.
    using AppCallback = std::function<void(const RunningApp&)>;
    // Called when another application comes to the front (Gridmoor's own activations included).
    virtual void onAppActivated(AppCallback callback) = 0;
    // Called when an application launches.
    virtual void onAppLaunched(AppCallback callback) = 0;
    // Called when displays are added, removed, moved or resized.
    virtual void onScreensChanged(std::function<void()> callback) = 0;
    // Called once when the window system is gone for good (the display server went away),
    // whether or not a call was under way: from then on every call answers with absent values
    // and empty lists, and no other notification comes. The application should end.
    virtual void onConnectionLost(std::function<void()> callback) = 0;

    // --- Screens -----------------------------------------------------------------------------
    // Connected displays, the main display first.
    virtual std::vector<Screen> screens() = 0;

    // --- Hotkeys -----------------------------------------------------------------------------
    // Status of a refused registration because another client already holds the combination.
    static constexpr int hotKeyExists = -9878;
    // Grabs a key combination for the whole desktop under `id`. `keyCode` is a key code of the
    // combo texts (letters, digits, arrows, space, return), `mods` their modifier mask (command
    // 0x100, shift 0x200, option 0x800, control 0x1000). Gives 0 on success, `hotKeyExists` when
    // another client holds the combination, another non-zero status for any other refusal.
    virtual int registerHotKey(std::uint32_t id, std::uint32_t keyCode, std::uint32_t mods) = 0;
    // Releases what `registerHotKey` grabbed under `id`; unknown ids are ignored.
    virtual void unregisterHotKey(std::uint32_t id) = 0;
    // Called with the id of a registered hotkey each time it is pressed; replaces the callback
    // registered before, like the notifications above.
    virtual void onHotKey(std::function<void(std::uint32_t id)> callback) = 0;

    // --- Signals to the user -----------------------------------------------------------------
    virtual void beep() = 0;
    // One line to the system log; callers pass the whole line, "Gridmoor: " included. Names and
    // titles in it come from outside, so every backend gets it escaped and cut (LogLine).
    void log(std::string_view line) { writeLog(LogLine::clean(line)); }

  protected:
    // Writes a line that `log` made safe.
    virtual void writeLog(const std::string& line) = 0;
};

}  // namespace gridmoor

template <>
struct std::hash<gridmoor::Element> {
    std::size_t operator()(const gridmoor::Element& e) const noexcept {
        return std::hash<std::uint64_t>{}(e.id);
    }
};
