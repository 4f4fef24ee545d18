// What the settings window shows and edits: a copy of the settings in force, the load error
// that keeps it read-only, and why the last change could not be saved.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/Settings.h"

namespace gridmoor {

class SettingsModel {
  public:
    // The one model of the process, reloaded when it is made.
    static SettingsModel& shared();

    // The record as last loaded or saved.
    Settings s;
    // "settings.json: <reason>" while the file failed to load; nothing can be edited then.
    std::optional<std::string> error;
    // Why the last change was refused; cleared by the next successful one.
    std::optional<std::string> saveError;

    // Copies the settings in force.
    void reload();
    // Checks and saves `change` at once, then registers the hotkeys again whatever happened.
    void edit(const std::function<void(Settings&)>& change);
    // Called after every reload and edit; the window redraws from the model.
    void onChange(std::function<void()> callback);

  private:
    void changed();
    std::vector<std::function<void()>> listeners_;
};

}  // namespace gridmoor
