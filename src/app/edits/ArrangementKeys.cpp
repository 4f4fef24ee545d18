// Carrying an arrangement's default and hotkey over a rename, or dropping them on deletion.
#include "app/edits/ArrangementKeys.h"

#include <algorithm>

#include "app/arrangements/ArrangementStore.h"
#include "app/hotkeys/HotKeyBindings.h"
#include "app/settings/SettingsStore.h"

namespace gridmoor {

namespace ArrangementKeys {

// Call this after the store has been changed, since the stored list decides whether the old name
// is still in use. The default and the hotkey are then edited in a single settings update, and the
// hotkeys are registered again so that presses follow the new entries.
void moved(const Arrangement& a, const std::optional<std::string>& newName) {
    const auto& stored = ArrangementStore::list();
    // The display key is not compared because hotkey entries carry none: a namesake on another
    // display set still needs the hotkey.
    const bool nameFree = std::none_of(stored.begin(), stored.end(), [&](const Arrangement& s) {
        return s.bundleId == a.bundleId && s.name == a.name;
    });
    SettingsStore::update([&](Settings& settings) {
        const std::string defaultKey = a.bundleId + "|" + a.displayKey;
        // A default that names a different arrangement is left alone.
        if (auto it = settings.defaults.find(defaultKey);
            it != settings.defaults.end() && it->second == a.name) {
            if (newName) {
                it->second = *newName;
            } else {
                settings.defaults.erase(it);
            }
        }
        if (nameFree) {
            const std::string oldKey = "arrangement:" + a.bundleId + ":" + a.name;
            if (auto it = settings.hotkeys.find(oldKey); it != settings.hotkeys.end()) {
                // Copied out first, because erasing the entry destroys the text. Under the new
                // name it replaces any combo already there.
                const std::string combo = it->second;
                settings.hotkeys.erase(it);
                if (newName) settings.hotkeys["arrangement:" + a.bundleId + ":" + *newName] = combo;
            }
        }
    });
    HotKeyBindings::reload();
}

}  // namespace ArrangementKeys

}  // namespace gridmoor
