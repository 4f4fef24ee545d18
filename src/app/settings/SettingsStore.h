// The settings in force, or the error that loading them produced; changed only by `update`.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <variant>

#include "app/settings/Settings.h"

namespace gridmoor::SettingsStore {

// The description of why the settings file could not be loaded.
struct LoadError {
    std::string text;
};

using Current = std::variant<Settings, LoadError>;

const Current& current();
QString file();

// Reads the settings file once at start-up, writing the defaults first when there is none.
void load();
// A copy of the settings in force; throws ActionError::settings when they failed to load.
Settings read();
// Applies `change` to a copy, checks the ranges, writes the file, and only then puts the copy in
// force. Throws on failure, leaving the file and the settings in force as they were. A file that
// failed to load is never overwritten.
void update(const std::function<void(Settings&)>& change);

// Back to the state before start-up (defaults in force); for tests.
void reset();

}  // namespace gridmoor::SettingsStore
