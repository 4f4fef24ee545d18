// Hotkeys in the words GNOME Shell grabs them by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace gridmoor::gnome {

// The accelerator text ("<Super><Alt>f") of a key code of the combo texts and their modifier
// mask (command 0x100 → Super, shift 0x200, option 0x800 → Alt, control 0x1000); nothing for a
// key or modifier that has no name here.
std::optional<std::string> acceleratorFor(std::uint32_t keyCode, std::uint32_t mods);

}  // namespace gridmoor::gnome
