// A hotkey's parsed form: key code and modifier masks, read from a combo text like "ctrl+opt+f".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/HotkeyClash.h"

namespace gridmoor {

// Modifier bits as the hotkey registration takes them.
namespace HotKeyMods {
inline constexpr std::uint32_t command = 0x100;
inline constexpr std::uint32_t shift = 0x200;
inline constexpr std::uint32_t option = 0x800;
inline constexpr std::uint32_t control = 0x1000;
}  // namespace HotKeyMods

// Modifier bits as menu items take them.
namespace MenuMods {
inline constexpr std::uint32_t shift = 0x20000;
inline constexpr std::uint32_t control = 0x40000;
inline constexpr std::uint32_t option = 0x80000;
inline constexpr std::uint32_t command = 0x100000;
}  // namespace MenuMods

struct KeyCombo {
    std::uint32_t keyCode = 0;
    // HotKeyMods bits.
    std::uint32_t carbonMods = 0;
    // The key as a menu key equivalent (KeyCodes::Key::menuKey).
    std::string menuKey;
    // MenuMods bits.
    std::uint32_t menuMods = 0;

    ComboID id() const { return ComboID{keyCode, carbonMods}; }

    // Modifier words in any order and case, then a key name, joined by "+". Throws
    // ActionError::hotkey for an unknown key or modifier, and for modifiers that would swallow
    // ordinary typing (neither ctrl nor opt, unless exactly cmd+shift).
    static KeyCombo parse(const std::string& text);

    friend bool operator==(const KeyCombo&, const KeyCombo&) = default;
};

namespace ComboText {
// The "+"-separated pieces of a combo text, empty pieces dropped.
std::vector<std::string> pieces(const std::string& text);
}  // namespace ComboText

}  // namespace gridmoor
