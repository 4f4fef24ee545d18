// The table of supported keys.
#include "app/hotkeys/KeyCodes.h"

namespace gridmoor::KeyCodes {

const std::map<std::string, Key>& map() {
    // The codes are those of a US keyboard layout on the platform the combo texts came from;
    // saved settings carry them, so they never change.
    static const std::map<std::string, Key> table = [] {
        const std::pair<const char*, std::uint32_t> plain[] = {
            {"a", 0},  {"b", 11}, {"c", 8},  {"d", 2},  {"e", 14}, {"f", 3},  {"g", 5},  {"h", 4},
            {"i", 34}, {"j", 38}, {"k", 40}, {"l", 37}, {"m", 46}, {"n", 45}, {"o", 31}, {"p", 35},
            {"q", 12}, {"r", 15}, {"s", 1},  {"t", 17}, {"u", 32}, {"v", 9},  {"w", 13}, {"x", 7},
            {"y", 16}, {"z", 6},  {"0", 29}, {"1", 18}, {"2", 19}, {"3", 20}, {"4", 21}, {"5", 23},
            {"6", 22}, {"7", 26}, {"8", 28}, {"9", 25},
        };
        std::map<std::string, Key> keys;
        for (const auto& [name, code] : plain)
            keys[name] = Key{code, name};
        // Arrow keys use the private-use function-key characters menus expect.
        keys["left"] = Key{123, "\uF702"};
        keys["right"] = Key{124, "\uF703"};
        keys["up"] = Key{126, "\uF700"};
        keys["down"] = Key{125, "\uF701"};
        keys["space"] = Key{49, " "};
        keys["return"] = Key{36, "\r"};
        return keys;
    }();
    return table;
}

}  // namespace gridmoor::KeyCodes
