// The arrangement store and the upkeep of the settings entries that name arrangements.
#include "app/arrangements/ArrangementStore.h"

#include <QFileInfo>
#include <QJsonDocument>

#include "app/actions/ActionError.h"
#include "app/hotkeys/HotKeyBindings.h"
#include "app/settings/JSONFile.h"
#include "app/settings/SettingsStore.h"
#include "app/support/Paths.h"

namespace gridmoor {
namespace ArrangementStore {
namespace {
Loaded state = std::vector<Arrangement>{};
}  // namespace

const Loaded& loaded() {
    return state;
}

QString file() {
    return Paths::dataFile("arrangements.json");
}

void load() {
    if (!QFileInfo::exists(file())) {
        state = std::vector<Arrangement>{};
        return;
    }
    try {
        const QJsonDocument document = JSONFile::readDocument(file());
        if (!document.isArray()) throw FileError("the file does not hold a list");
        state = Arrangement::listFromJson(document.array());
    } catch (const std::exception& error) {
        state = LoadError{error.what()};
    }
}

const std::vector<Arrangement>& list() {
    if (const auto* error = std::get_if<LoadError>(&state)) throw FileError(error->text);
    return std::get<std::vector<Arrangement>>(state);
}

std::vector<Arrangement> forScope(const std::string& scopeId, const std::string& displayKey) {
    std::vector<Arrangement> found;
    for (const Arrangement& a : list()) {
        if (a.bundleId == scopeId && a.displayKey == displayKey) found.push_back(a);
    }
    return found;
}

void upsert(const Arrangement& a) {
    std::vector<Arrangement> next;
    for (const Arrangement& stored : list()) {
        if (!stored.sameIdentity(a)) next.push_back(stored);
    }
    next.push_back(a);
    write(next);
}

void remove(const Arrangement& a) {
    std::vector<Arrangement> next;
    for (const Arrangement& stored : list()) {
        if (!stored.sameIdentity(a)) next.push_back(stored);
    }
    write(next);
}

void write(const std::vector<Arrangement>& list) {
    JSONFile::write(file(), QJsonDocument(Arrangement::toJson(list)));
    state = list;
}

void reset() {
    state = std::vector<Arrangement>{};
}

}  // namespace ArrangementStore

namespace ArrangementKeys {

void moved(const Arrangement& a, const std::optional<std::string>& newName) {
    const auto& stored = ArrangementStore::list();
    const bool nameFree = std::none_of(stored.begin(), stored.end(), [&](const Arrangement& s) {
        return s.bundleId == a.bundleId && s.name == a.name;
    });
    SettingsStore::update([&](Settings& settings) {
        const std::string defaultKey = a.bundleId + "|" + a.displayKey;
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
