// The key codes and modifier masks of hotkey settings, translated to X keysyms and modifiers.
#pragma once

#include <cstdint>
#include <optional>

namespace gridmoor::x11 {

// The X keysym of a settings key code; nothing for a key code outside the hotkey key set.
std::optional<std::uint32_t> keysymForKeyCode(std::uint32_t keyCode);

// The X modifier mask of a settings modifier mask (command → Mod4, option → Mod1, control →
// Control, shift → Shift); nothing when it holds bits of no modifier.
std::optional<std::uint16_t> xModifiers(std::uint32_t mods);

}  // namespace gridmoor::x11
