// What Gridmoor's GNOME Shell extension tells of windows and monitors, read from its JSON.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Geometry.h"

namespace gridmoor::gnome {

// One window as the shell describes it; frames in the shell's coordinates (top-left origin of
// the whole desktop, y down), the visible frame without client-drawn shadows.
struct ShellWindow {
    std::uint64_t id = 0;  // the shell's id, stable for the window's life
    std::int32_t pid = 0;
    std::string title;
    std::string app;  // the desktop-file id the shell matched, or empty
    std::string wmClass;
    Rect frame;
    bool minimized = false;
    bool maximized = false;
    bool fullscreen = false;
    int monitor = 0;
    bool here = true;  // on the active workspace
    enum class Kind { normal, dialog, other } kind = Kind::other;
    bool transient = false;
    bool skipTaskbar = false;
    bool x11 = false;
};

struct ShellMonitor {
    int index = 0;
    Rect frame;
    Rect work;  // the frame minus the top bar and panels
    friend bool operator==(const ShellMonitor&, const ShellMonitor&) = default;
};

struct ShellState {
    std::vector<ShellWindow> windows;    // in stacking order, bottom first
    std::vector<ShellMonitor> monitors;  // the primary first
    std::uint64_t active = 0;            // the focused window, 0 for none
    std::vector<std::uint64_t> recent;   // the active workspace's windows, last used first

    const ShellWindow* find(std::uint64_t id) const;
    // The top-left corner of the primary monitor, which window positions are counted from.
    Point mainOrigin() const;
};

// Nothing for text that is not the extension's state.
std::optional<ShellState> parseState(const QByteArray& json);
// The windows a frame write answered with; nothing for text that is not such a list.
std::optional<std::vector<ShellWindow>> parseWindows(const QByteArray& json);

}  // namespace gridmoor::gnome
