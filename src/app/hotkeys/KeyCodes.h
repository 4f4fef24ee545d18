// The keys a hotkey can use: their names in combo texts, key codes and menu key characters.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace gridmoor::KeyCodes {

struct Key {
    // The key's code; settings and clash tests know a key by this number, and the window-system
    // backend turns it into its own key symbol.
    std::uint32_t code = 0;
    // The key as a menu key equivalent: one character, UTF-8.
    std::string menuKey;
};

// The 42 supported keys by name (letters, digits, arrows, space, return), built on first use.
const std::map<std::string, Key>& map();

}  // namespace gridmoor::KeyCodes
