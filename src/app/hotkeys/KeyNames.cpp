// Key presses to combo texts, and combo texts for display.
#include "app/hotkeys/KeyNames.h"

#include <QString>
#include <algorithm>
#include <map>

#include "app/base/ActionError.h"
#include "app/hotkeys/KeyCodes.h"
#include "app/hotkeys/KeyCombo.h"

namespace gridmoor::KeyNames {

std::string text(std::uint32_t keyCode, ModifierFlags flags) {
    const std::string* name = nullptr;
    // The table is keyed by name, so finding a code means walking it; no two names share a code.
    // Binding by reference matters, because `name` keeps pointing at the key string in the static
    // table after the loop ends.
    for (const auto& [keyName, key] : KeyCodes::map()) {
        if (key.code == keyCode) {
            name = &keyName;
            break;
        }
    }
    if (!name)
        throw ActionError::hotkey(
            "that key is not supported (letters, digits, arrows, space, return)");
    std::string out;
    const std::pair<std::uint32_t, const char*> words[] = {
        {ModifierFlags::control, "ctrl"},
        {ModifierFlags::option, "opt"},
        {ModifierFlags::shift, "shift"},
        {ModifierFlags::command, "cmd"},
    };
    // The array's order fixes the order of the words, and flags not listed in it, such as caps
    // lock, are ignored. Code 3 with control, shift and caps lock held (1 + 4 + 16 = 21) gives
    // "ctrl+shift+f".
    for (const auto& [flag, word] : words) {
        if (flags.has(flag)) out += std::string(word) + "+";
    }
    return out + *name;
}

std::string pretty(const std::string& text) {
    static const std::map<std::string, std::string> symbols = {
        {"ctrl", "\u2303"}, {"opt", "\u2325"},  {"alt", "\u2325"},    {"shift", "\u21E7"},
        {"cmd", "\u2318"},  {"left", "\u2190"}, {"right", "\u2192"},  {"up", "\u2191"},
        {"down", "\u2193"}, {"space", "Space"}, {"return", "\u21A9"},
    };
    std::string out;
    // The plus signs disappear with the split, so the parts are joined without a separator:
    // "opt+shift+left" becomes "⌥⇧←".
    for (const std::string& piece : ComboText::pieces(text)) {
        const auto symbol = symbols.find(piece);
        out += symbol != symbols.end() ? symbol->second
                                       : QString::fromStdString(piece).toUpper().toStdString();
    }
    return out;
}

std::string shortcut(const std::string& comboText) {
    bool ctrl = false, alt = false, shift = false, super = false;
    std::string key;
    // Each piece is taken by value because it is lowered in place before it is compared.
    for (std::string piece : ComboText::pieces(comboText)) {
        std::transform(piece.begin(), piece.end(), piece.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (piece == "ctrl") {
            ctrl = true;
        } else if (piece == "opt" || piece == "alt") {
            alt = true;
        } else if (piece == "shift") {
            shift = true;
        } else if (piece == "cmd") {
            super = true;
        } else {
            // Whatever is not a modifier word counts as the key, without a look at the key table;
            // if there are several, the last one stays. Only its first letter is raised, so "left"
            // becomes "Left".
            key = piece;
            if (!key.empty())
                key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
        }
    }
    std::string out;
    // Collecting the modifiers as flags first makes the output independent of their order and of
    // repeats: "shift+ctrl+space" becomes "Ctrl+Shift+Space".
    for (const auto& [held, name] : {std::pair{ctrl, "Ctrl"}, std::pair{alt, "Alt"},
                                     std::pair{shift, "Shift"}, std::pair{super, "Super"}}) {
        if (held) out += std::string(name) + "+";
    }
    return out + key;
}

}  // namespace gridmoor::KeyNames
