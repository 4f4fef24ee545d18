// Identity of a hotkey combination and the rule that finds bindings sharing one.
#include "core/HotkeyClash.h"

#include <unordered_map>

namespace gridmoor {

std::map<std::string, std::string> hotkeyClashes(
    const std::vector<std::pair<std::string, ComboID>>& items) {
    std::unordered_map<ComboID, const std::string*> first;
    std::map<std::string, std::string> clashes;
    for (const auto& [name, combo] : items) {
        const auto [it, inserted] = first.try_emplace(combo, &name);
        if (!inserted) {
            clashes[name] = *it->second;
        }
    }
    return clashes;
}

}  // namespace gridmoor
