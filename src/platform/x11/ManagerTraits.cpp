// What Gridmoor must know of the running window manager, told apart by the name it announces.
#include "platform/x11/ManagerTraits.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace gridmoor::x11 {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Managers that place every window in their tiling, as they announce themselves. Managers that
// can tile but float windows by default (awesome, qtile with a floating layout) are not here.
constexpr std::array tilingManagers{
    std::string_view{"i3"},     std::string_view{"bspwm"},     std::string_view{"herbstluftwm"},
    std::string_view{"xmonad"}, std::string_view{"dwm"},       std::string_view{"spectrwm"},
    std::string_view{"leftwm"}, std::string_view{"ratpoison"},
};

// Compositing managers, which answer a frame request only after they have drawn.
constexpr std::array compositingManagers{
    std::string_view{"mutter"},
    std::string_view{"gnome"},  // GNOME Shell
    std::string_view{"kwin"},
    std::string_view{"muffin"},
};

template <typename List>
bool listed(const List& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

ManagerTraits traitsOf(std::string_view name) {
    // Some add a version or platform after their name ("IceWM 3.3.1 (Linux/x86_64)").
    const std::string announced = lower(name.substr(0, name.find(' ')));
    ManagerTraits traits;
    traits.tiles = listed(tilingManagers, announced);
    if (listed(compositingManagers, announced)) traits.answerTimeout = std::chrono::seconds(1);
    return traits;
}

}  // namespace gridmoor::x11
