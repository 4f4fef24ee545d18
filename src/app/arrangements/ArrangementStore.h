// The arrangements in force and their file.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/arrangements/Arrangement.h"

namespace gridmoor {

namespace ArrangementStore {

struct LoadError {
    std::string text;
};

using Loaded = std::variant<std::vector<Arrangement>, LoadError>;

const Loaded& loaded();
QString file();

// Reads the file once at start-up; a missing file is an empty list and is not written.
void load();
// The stored list; throws the load error (as FileError) when loading failed.
const std::vector<Arrangement>& list();
// The arrangements of a scope on a display set, in stored order. Throws the load error.
std::vector<Arrangement> forScope(const std::string& scopeId, const std::string& displayKey);
// Stores `a` at the end, replacing the arrangement of the same identity. Throws.
void upsert(const Arrangement& a);
// Removes the arrangement of the same identity. Throws.
void remove(const Arrangement& a);
// Replaces the file and the list in force; the list changes only after the write succeeded.
void write(const std::vector<Arrangement>& list);

// Back to the state before start-up (an empty list); for tests.
void reset();

}  // namespace ArrangementStore

}  // namespace gridmoor
