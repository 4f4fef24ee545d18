// The arrangements in force and their file.
#include "app/arrangements/ArrangementStore.h"

#include <QFileInfo>

#include "app/base/ActionError.h"
#include "app/base/JSONFile.h"
#include "app/base/Paths.h"

namespace gridmoor {
namespace ArrangementStore {
namespace {
// Keeps either the list in force or the reason it couldn't be loaded, in one variable shared by
// all functions here. Loading fills it, and readers go through list(), which throws a stored
// error. Changes build a new list, write it to the file and only then replace the one in memory.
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
        state = Arrangement::listFromBytes(JSONFile::read(file()));
    } catch (const std::exception& error) {
        // The error is kept instead of thrown, so start-up continues. Later upsert and remove
        // calls throw in list() before they reach the file.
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
    // A replaced arrangement moves to the end instead of keeping its place.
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
    // Must come first: if it throws, `state` still holds the previous list.
    JSONFile::write(file(), QJsonDocument(Arrangement::toJson(list)));
    state = list;
}

void reset() {
    state = std::vector<Arrangement>{};
}

}  // namespace ArrangementStore

}  // namespace gridmoor
