// The key codes and modifier masks of hotkey settings, translated to X keysyms and modifiers.
#include "platform/x11/KeyTable.h"

// keysymdef.h declares only the groups asked for.
#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>
#include <xcb/xproto.h>

#include <array>
#include <utility>

namespace gridmoor::x11 {

std::optional<std::uint32_t> keysymForKeyCode(std::uint32_t keyCode) {
    // Settings keep the key codes of the hotkey texts, which follow the ANSI keyboard's layout.
    static constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 42> table{{
        {0, XK_a},      {1, XK_s},       {2, XK_d},      {3, XK_f},      {4, XK_h},
        {5, XK_g},      {6, XK_z},       {7, XK_x},      {8, XK_c},      {9, XK_v},
        {11, XK_b},     {12, XK_q},      {13, XK_w},     {14, XK_e},     {15, XK_r},
        {16, XK_y},     {17, XK_t},      {18, XK_1},     {19, XK_2},     {20, XK_3},
        {21, XK_4},     {22, XK_6},      {23, XK_5},     {25, XK_9},     {26, XK_7},
        {28, XK_8},     {29, XK_0},      {31, XK_o},     {32, XK_u},     {34, XK_i},
        {35, XK_p},     {37, XK_l},      {38, XK_j},     {40, XK_k},     {45, XK_n},
        {46, XK_m},     {36, XK_Return}, {49, XK_space}, {123, XK_Left}, {124, XK_Right},
        {125, XK_Down}, {126, XK_Up},
    }};
    for (const auto& [code, keysym] : table)
        if (code == keyCode) return keysym;
    return std::nullopt;
}

std::optional<std::uint16_t> xModifiers(std::uint32_t mods) {
    constexpr std::uint32_t command = 0x100, shift = 0x200, option = 0x800, control = 0x1000;
    if ((mods & ~(command | shift | option | control)) != 0) return std::nullopt;
    std::uint16_t x = 0;
    if (mods & command) x |= XCB_MOD_MASK_4;
    if (mods & option) x |= XCB_MOD_MASK_1;
    if (mods & control) x |= XCB_MOD_MASK_CONTROL;
    if (mods & shift) x |= XCB_MOD_MASK_SHIFT;
    return x;
}

}  // namespace gridmoor::x11
