// Fuzzes combo texts: a text that parses must survive being written out again from its key and
// modifiers, and showing any text never fails.
#include <string>

#include "FuzzTarget.h"
#include "app/base/ActionError.h"
#include "app/hotkeys/KeyCombo.h"
#include "app/hotkeys/KeyNames.h"

using namespace gridmoor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    KeyNames::pretty(text);
    KeyCombo combo;
    try {
        combo = KeyCombo::parse(text);
    } catch (const ActionError&) {
        return 0;
    }
    ModifierFlags flags;
    if (combo.carbonMods & HotKeyMods::control) flags.bits |= ModifierFlags::control;
    if (combo.carbonMods & HotKeyMods::option) flags.bits |= ModifierFlags::option;
    if (combo.carbonMods & HotKeyMods::shift) flags.bits |= ModifierFlags::shift;
    if (combo.carbonMods & HotKeyMods::command) flags.bits |= ModifierFlags::command;
    const std::string again = KeyNames::text(combo.keyCode, flags);
    FUZZ_CHECK(KeyCombo::parse(again).id() == combo.id());
    return 0;
}
