// The table of the built-in actions.
#include "app/base/BuiltInActions.h"

#include <algorithm>

namespace gridmoor::BuiltInActions {
namespace {

using A = BuiltInAction;

// Sorted by binding key. "restore" without a name restores the default arrangement.
constexpr std::array<BuiltInActionInfo, 8> table = {{
    {A::cascade, "cascade", "cascade", "Overlap Windows", "Overlap Windows", "ctrl+opt+cmd+c"},
    {A::fit, "fit", "fit", "Fit Windows", "Fit Windows", "ctrl+opt+cmd+f"},
    {A::gather, "gather", "gather", "Gather Here", "Gather Here", "ctrl+opt+cmd+g"},
    {A::next, "next", "next", "Next Window", "Next/Previous Window", "ctrl+opt+cmd+right"},
    {A::previous, "previous", "previous", "Previous Window", "Next/Previous Window",
     "ctrl+opt+cmd+left"},
    {A::restoreDefault, "restoreDefault", "restore", "Restore Default", "Restore Default",
     "ctrl+opt+cmd+r"},
    {A::tidyAll, "tidyAll", "tidyall", "Tidy Screen", "Tidy Screen", "ctrl+opt+cmd+a"},
    {A::undo, "undo", "undo", "Undo", "Undo", "ctrl+opt+cmd+z"},
}};

// The header promises callers the order of binding keys, so a row put in the wrong place stops the
// build here. Keys compare byte by byte, with capitals before small letters.
static_assert(std::is_sorted(table.begin(), table.end(),
                             [](const BuiltInActionInfo& a, const BuiltInActionInfo& b) {
                                 return a.bindingKey < b.bindingKey;
                             }));

}  // namespace

const std::array<BuiltInActionInfo, 8>& all() {
    return table;
}

// The search result is dereferenced without a test against the end, so every enumerator needs a
// row in the table.
const BuiltInActionInfo& info(BuiltInAction action) {
    return *std::find_if(table.begin(), table.end(),
                         [&](const BuiltInActionInfo& i) { return i.action == action; });
}

// The match is exact and case-sensitive; an unknown key gives no action.
std::optional<BuiltInAction> byBindingKey(std::string_view key) {
    for (const BuiltInActionInfo& i : table)
        if (i.bindingKey == key) return i.action;
    return std::nullopt;
}

// URL names differ from binding keys in two rows: "tidyall" finds tidyAll and "restore" finds
// restoreDefault, while "tidyAll" and "restoreDefault" find nothing here.
std::optional<BuiltInAction> byURLName(std::string_view name) {
    for (const BuiltInActionInfo& i : table)
        if (i.urlName == name) return i.action;
    return std::nullopt;
}

}  // namespace gridmoor::BuiltInActions
