// The per-day feature counts in usage.json, kept only with the user's consent.
#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/usage/UsageConsent.h"

namespace gridmoor::UsageStore {

// Feature key to count, for one day.
using Counts = std::map<std::string, long long>;
// Day string to that day's counts.
using Days = std::map<std::string, Counts>;

// usage.json in the data folder.
QString file();
// The feature key of an action name: lower case, letters and numbers kept and runs of anything
// else made one "_", at most 32 characters.
std::string key(const std::string& name);

// The file's days; empty when there is no file. Throws FileError when it cannot be read or is
// not a table of days.
Days load();
// One day's counts as the JSON object they are kept and sent as: feature key to number.
QJsonObject countsObject(const Counts& counts);
// Loads, changes and writes the file back whole. On failure the change is lost, the file stays
// as it was and the failure becomes the problem; success clears the problem.
void edit(const std::function<void(Days&)>& change);
// One use of the action `name` today. Callers count only with consent.
void count(const std::string& name);
// Deletes the file (a failure to delete is ignored) and clears the problem.
void clear();

// The last failure to read or write the file, "usage.json: <description>".
const std::optional<std::string>& problem();
void reset();

}  // namespace gridmoor::UsageStore
