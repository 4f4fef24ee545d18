// The settings in force and the settings file.
#include "app/settings/SettingsStore.h"

#include <QFileInfo>
#include <QJsonDocument>

#include "app/base/ActionError.h"
#include "app/base/JSONFile.h"
#include "app/base/Paths.h"

namespace gridmoor::SettingsStore {
namespace {
// Holds either the settings in force or the error from loading them, and keeps the file in step.
// load() fills the state from disk, read() hands out a copy or throws the stored error, and
// update() goes through read(), so a failed load blocks later changes as well.
Current state = Settings{};

void writeFile(const Settings& settings) {
    JSONFile::write(file(), QJsonDocument(settings.toJson()));
}
}  // namespace

const Current& current() {
    return state;
}

QString file() {
    return Paths::dataFile("settings.json");
}

void load() {
    try {
        // The defaults are read back after being written, so a first start takes the same path as
        // later ones. A failed write ends up as the load error.
        if (!QFileInfo::exists(file())) writeFile(Settings{});
        const QJsonDocument document = JSONFile::readDocument(file());
        if (!document.isObject()) throw FileError("the file does not hold a JSON object");
        state = Settings::fromJson(document.object());
    } catch (const std::exception& error) {
        state = LoadError{error.what()};
    }
}

Settings read() {
    if (const auto* error = std::get_if<LoadError>(&state))
        throw ActionError::settings(error->text);
    return std::get<Settings>(state);
}

void update(const std::function<void(Settings&)>& change) {
    Settings copy = read();
    change(copy);
    SettingsRanges::check(copy);
    writeFile(copy);
    state = std::move(copy);
}

void reset() {
    state = Settings{};
}

}  // namespace gridmoor::SettingsStore
