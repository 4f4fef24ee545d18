// The eight built-in actions, named once for the hotkeys, the settings, the command URLs and the
// menu.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace gridmoor {

enum class BuiltInAction { fit, cascade, next, previous, undo, gather, tidyAll, restoreDefault };

struct BuiltInActionInfo {
    BuiltInAction action;
    // The key in the settings' "hotkeys" map.
    std::string_view bindingKey;
    // The command URL's action ("gridmoor://<urlName>").
    std::string_view urlName;
    // What the menu row and the hotkey problems call it.
    std::string_view label;
    // The name it runs under, which is also its usage key.
    std::string_view runnerName;
    // Its hotkey in new settings.
    std::string_view defaultCombo;
};

namespace BuiltInActions {
// In the order of their binding keys, which is the order hotkeys are registered in.
const std::array<BuiltInActionInfo, 8>& all();
const BuiltInActionInfo& info(BuiltInAction action);
std::optional<BuiltInAction> byBindingKey(std::string_view key);
std::optional<BuiltInAction> byURLName(std::string_view name);
}  // namespace BuiltInActions

}  // namespace gridmoor
