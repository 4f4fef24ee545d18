// What the KWin script last told of windows, screens and the active window, shared between the
// thread that takes the script's messages and the main thread that reads it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Geometry.h"

namespace gridmoor::kwin {

// One window as KWin describes it; frames in KWin's coordinates (top-left origin, y down).
struct KWinWindow {
    std::string uuid;
    std::uint64_t element = 0;  // the element id handed out for it, never reused
    std::int32_t pid = 0;
    std::string caption;
    std::string desktopFile;  // the desktop-file id the program declares, often empty under X
    std::string resourceClass;
    Rect frame;
    Rect client;  // the client's own area: the frame less KWin's decorations
    bool minimized = false;
    bool maximized = false;
    bool onCurrentDesktop = true;
    int screen = 0;
    enum class Kind { normal, dialog, other } kind = Kind::other;
    bool transient = false;
    bool skipTaskbar = false;
    Size minSize;  // of the client's area; 0 for none
    Size maxSize;
    std::uint64_t changes = 0;  // counts the reports of this window, to tell one that answered
};

struct KWinScreen {
    Rect frame;
    Rect work;  // the frame minus panels' exclusive zones
    friend bool operator==(const KWinScreen&, const KWinScreen&) = default;
};

// What changed with one message from the script, for the notifications.
struct ModelChange {
    bool screens = false;
    std::optional<std::string> activated;  // the uuid now active ("" for none)
    std::vector<std::int32_t> newPids;     // processes whose first window just appeared
};

class KWinModel {
  public:
    // Applies one message of the script (JSON text); nothing for one it cannot read.
    ModelChange apply(std::string_view json);
    // No message will come any more: waits end at once.
    void close();

    // A copy of everything, taken under the lock.
    struct Snapshot {
        std::vector<KWinWindow> windows;  // in KWin's stacking order, bottom first
        std::vector<KWinScreen> screens;
        std::string active;
        std::vector<std::string> activations;  // uuids, most recent last
        bool haveState = false;
        bool closed = false;

        // The window of an element, or none.
        const KWinWindow* find(std::uint64_t element) const;
    };
    Snapshot snapshot() const;
    std::optional<KWinWindow> window(std::uint64_t element) const;
    // The top-left corner of the first screen, which window positions are counted from.
    Point mainOrigin() const;
    // Waits until `done` holds for the model or `deadline` passes; true when it held.
    bool waitUntil(const std::function<bool(const Snapshot&)>& done,
                   std::chrono::steady_clock::time_point deadline) const;

  private:
    KWinWindow* find(const std::string& uuid);
    void touch();

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<KWinWindow> windows_;
    std::map<std::string, std::uint64_t> elements_;
    std::uint64_t nextElement_ = 1;
    std::vector<KWinScreen> screens_;
    std::string active_;
    std::vector<std::string> activations_;
    bool haveState_ = false;
    bool closed_ = false;
    std::uint64_t version_ = 0;
};

}  // namespace gridmoor::kwin
