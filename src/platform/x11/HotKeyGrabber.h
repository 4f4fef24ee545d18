// System-wide hotkeys as passive key grabs on the root window.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/x11/X11Connection.h"

namespace gridmoor::x11 {

class HotKeyGrabber {
  public:
    // Statuses besides 0 and WindowSystem::hotKeyExists.
    static constexpr int invalidCombination = -50;  // a key code or modifier outside the table
    static constexpr int grabFailed = -1;           // the server refused for another reason

    explicit HotKeyGrabber(X11Connection& conn);
    ~HotKeyGrabber();
    HotKeyGrabber(const HotKeyGrabber&) = delete;
    HotKeyGrabber& operator=(const HotKeyGrabber&) = delete;

    // Grabs every key code of the key under every NumLock and CapsLock state, all or nothing.
    int grab(std::uint32_t id, std::uint32_t keyCode, std::uint32_t mods);
    void release(std::uint32_t id);
    // The id of the hotkey a key press is, if any.
    std::optional<std::uint32_t> match(const xcb_key_press_event_t& press) const;
    // Follows a keyboard or modifier mapping change, grabbing again where key codes moved.
    void mappingChanged(xcb_mapping_notify_event_t* event);

  private:
    struct Grab {
        std::uint32_t keysym = 0;
        std::uint16_t mods = 0;
        std::vector<xcb_keycode_t> keycodes;
    };

    std::vector<xcb_keycode_t> keycodesOf(std::uint32_t keysym) const;
    std::vector<std::uint16_t> lockVariants() const;
    void readNumLockMask();
    // 0, or the first X error code of the grabs; on an error nothing stays grabbed.
    std::uint8_t grabKeys(const std::vector<xcb_keycode_t>& keycodes, std::uint16_t mods);
    void ungrabKeys(const std::vector<xcb_keycode_t>& keycodes, std::uint16_t mods);

    X11Connection& conn_;
    xcb_key_symbols_t* symbols_ = nullptr;
    std::uint16_t numLock_ = 0;
    std::map<std::uint32_t, Grab> grabs_;
};

}  // namespace gridmoor::x11
