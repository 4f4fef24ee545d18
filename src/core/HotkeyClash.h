// Identity of a hotkey combination and the rule that finds bindings sharing one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace gridmoor {

struct ComboID {
    uint32_t key = 0;   // key code
    uint32_t mods = 0;  // modifier mask

    bool operator==(const ComboID&) const = default;
};

// For every item whose combination an earlier item already uses: item name → the name of the
// first item that used it. The first user never appears as a key, so who counts as first depends
// only on the order of `items`. A name that occurs twice keeps its later entry.
std::map<std::string, std::string> hotkeyClashes(
    const std::vector<std::pair<std::string, ComboID>>& items);

}  // namespace gridmoor

template <>
struct std::hash<gridmoor::ComboID> {
    std::size_t operator()(const gridmoor::ComboID& id) const noexcept {
        return std::hash<uint64_t>{}((static_cast<uint64_t>(id.key) << 32) | id.mods);
    }
};
