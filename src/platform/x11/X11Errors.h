// The core X protocol error codes the window-system layer tells apart.
#pragma once

#include <cstdint>

namespace gridmoor::x11::xerror {

inline constexpr std::uint8_t badWindow = 3;
inline constexpr std::uint8_t badDrawable = 9;
inline constexpr std::uint8_t badAccess = 10;

// The window a request named no longer exists: expected whenever a client closes under us.
constexpr bool meansGone(std::uint8_t code) {
    return code == badWindow || code == badDrawable;
}

}  // namespace gridmoor::x11::xerror
