// Parsing of combo texts.
#include "app/hotkeys/KeyCombo.h"

#include <QString>

#include "app/base/ActionError.h"
#include "app/hotkeys/KeyCodes.h"

namespace gridmoor {
namespace ComboText {

std::vector<std::string> pieces(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The bound includes the text's size, which is harmless: a start there finds no plus and
    // yields an empty piece, which is dropped. For "ctrl+f" the pieces end at 4 and 6, and start
    // then becomes 7, which ends the loop.
    while (start <= text.size()) {
        const std::size_t plus = text.find('+', start);
        const std::size_t end = plus == std::string::npos ? text.size() : plus;
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace ComboText

KeyCombo KeyCombo::parse(const std::string& text) {
    // Matching is done on the lowered copy, while the error messages quote the text as it was
    // given.
    const std::string lowered = QString::fromStdString(text).toLower().toStdString();
    const std::vector<std::string> parts = ComboText::pieces(lowered);
    const auto unknownKey = [&] { return ActionError::hotkey("\"" + text + "\": unknown key"); };
    // Text that is empty or holds only plus signs has no pieces, and back() below needs at least
    // one.
    if (parts.empty()) throw unknownKey();
    const auto& keys = KeyCodes::map();
    // The last piece must be the key, so "f+ctrl" fails here with "ctrl" as an unknown key.
    const auto key = keys.find(parts.back());
    if (key == keys.end()) throw unknownKey();

    KeyCombo combo;
    combo.keyCode = key->second.code;
    combo.menuKey = key->second.menuKey;
    // Both masks are built side by side from the same word and must stay in step. Repeating a
    // modifier changes nothing, as its bit is already set.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string& word = parts[i];
        if (word == "cmd") {
            combo.carbonMods |= HotKeyMods::command;
            combo.menuMods |= MenuMods::command;
        } else if (word == "opt" || word == "alt") {
            combo.carbonMods |= HotKeyMods::option;
            combo.menuMods |= MenuMods::option;
        } else if (word == "ctrl") {
            combo.carbonMods |= HotKeyMods::control;
            combo.menuMods |= MenuMods::control;
        } else if (word == "shift") {
            combo.carbonMods |= HotKeyMods::shift;
            combo.menuMods |= MenuMods::shift;
        } else {
            throw ActionError::hotkey("\"" + text + "\": unknown modifier \"" + word + "\"");
        }
    }
    const bool ctrlOrOpt = (combo.carbonMods & (HotKeyMods::control | HotKeyMods::option)) != 0;
    // The comparison is exact: cmd+shift gives 0x300 and passes, while shift alone (0x200) or cmd
    // alone (0x100) is refused.
    const bool cmdShift = combo.carbonMods == (HotKeyMods::command | HotKeyMods::shift);
    if (!ctrlOrOpt && !cmdShift)
        throw ActionError::hotkey("\"" + text + "\": needs ctrl or opt (or cmd+shift)");
    return combo;
}

}  // namespace gridmoor
