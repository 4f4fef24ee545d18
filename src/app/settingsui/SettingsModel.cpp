// Loading and saving the settings window's copy of the settings.
#include "app/settingsui/SettingsModel.h"

#include "app/base/ActionError.h"
#include "app/base/Report.h"
#include "app/hotkeys/HotKeyBindings.h"
#include "app/settings/SettingsStore.h"

namespace gridmoor {

// Keeps a copy of the settings for the window and tells listeners when it may have changed. Edits
// go through SettingsStore first and are copied back only on success, so the copy never holds a
// rejected change.
SettingsModel& SettingsModel::shared() {
    static SettingsModel model = [] {
        SettingsModel m;
        m.reload();
        return m;
    }();
    return model;
}

void SettingsModel::reload() {
    if (const auto* settings = std::get_if<Settings>(&SettingsStore::current())) {
        s = *settings;
        error.reset();
    } else {
        const auto& failure = std::get<SettingsStore::LoadError>(SettingsStore::current());
        // Only the error is set; the copy keeps its earlier values.
        error = ActionError::settings(failure.text).message();
    }
    changed();
}

void SettingsModel::edit(const std::function<void(Settings&)>& change) {
    try {
        SettingsStore::update(change);
        s = SettingsStore::read();
        saveError.reset();
    } catch (const std::exception& failure) {
        saveError = describe(failure);
    }
    // Runs after a failed save too, so the registered hotkeys are refreshed either way.
    HotKeyBindings::reload();
    changed();
}

void SettingsModel::onChange(std::function<void()> callback) {
    listeners_.push_back(std::move(callback));
}

void SettingsModel::changed() {
    // The copy keeps the loop valid if a listener adds another.
    for (const auto& listener : std::vector(listeners_))
        listener();
}

}  // namespace gridmoor
