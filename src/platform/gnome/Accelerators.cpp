// Hotkeys in the words GNOME Shell grabs them by.
#include "platform/gnome/Accelerators.h"

#include <array>
#include <string_view>
#include <utility>

namespace gridmoor::gnome {

std::optional<std::string> acceleratorFor(std::uint32_t keyCode, std::uint32_t mods) {
    // Settings keep the key codes of the hotkey texts, which follow the ANSI keyboard's layout;
    // the names are the key symbols' own.
    static constexpr std::array<std::pair<std::uint32_t, std::string_view>, 42> keys{{
        {0, "a"},       {1, "s"},      {2, "d"},      {3, "f"},       {4, "h"},      {5, "g"},
        {6, "z"},       {7, "x"},      {8, "c"},      {9, "v"},       {11, "b"},     {12, "q"},
        {13, "w"},      {14, "e"},     {15, "r"},     {16, "y"},      {17, "t"},     {18, "1"},
        {19, "2"},      {20, "3"},     {21, "4"},     {22, "6"},      {23, "5"},     {25, "9"},
        {26, "7"},      {28, "8"},     {29, "0"},     {31, "o"},      {32, "u"},     {34, "i"},
        {35, "p"},      {37, "l"},     {38, "j"},     {40, "k"},      {45, "n"},     {46, "m"},
        {36, "Return"}, {49, "space"}, {123, "Left"}, {124, "Right"}, {125, "Down"}, {126, "Up"},
    }};
    constexpr std::uint32_t command = 0x100, shift = 0x200, option = 0x800, control = 0x1000;
    if ((mods & ~(command | shift | option | control)) != 0) return std::nullopt;
    std::string_view key;
    for (const auto& [code, name] : keys)
        if (code == keyCode) key = name;
    if (key.empty()) return std::nullopt;
    std::string text;
    if (mods & control) text += "<Control>";
    if (mods & option) text += "<Alt>";
    if (mods & shift) text += "<Shift>";
    if (mods & command) text += "<Super>";
    text += key;
    return text;
}

}  // namespace gridmoor::gnome
