// Combo texts from key presses, and combo texts as shown to the user with modifier symbols.
#pragma once

#include <cstdint>
#include <string>

namespace gridmoor {

// The modifier keys held during a key press.
struct ModifierFlags {
    static constexpr std::uint32_t control = 1u << 0;
    static constexpr std::uint32_t option = 1u << 1;
    static constexpr std::uint32_t shift = 1u << 2;
    static constexpr std::uint32_t command = 1u << 3;
    // Held flags that never become part of a combo.
    static constexpr std::uint32_t capsLock = 1u << 4;
    static constexpr std::uint32_t function = 1u << 5;
    static constexpr std::uint32_t numericPad = 1u << 6;

    std::uint32_t bits = 0;

    bool has(std::uint32_t flag) const { return (bits & flag) != 0; }
};

namespace KeyNames {

// The combo text of a press of `keyCode` (a KeyCodes code) with `flags` held, modifiers in the
// order ctrl, opt, shift, cmd. Throws ActionError::hotkey for a key outside the table. The text
// is not checked against the modifier rule; KeyCombo::parse does that.
std::string text(std::uint32_t keyCode, ModifierFlags flags);

// "ctrl+opt+cmd+f" as "⌃⌥⌘F": known parts by their symbols, others upper-cased, in text order.
std::string pretty(const std::string& text);
// "ctrl+opt+cmd+f" as the desktops here write shortcuts: "Ctrl+Alt+Super+F", modifiers in that
// order whatever the text's order.
std::string shortcut(const std::string& text);

}  // namespace KeyNames
}  // namespace gridmoor
