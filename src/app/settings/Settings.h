// The user's settings record and its JSON form.
#pragma once

#include <QJsonObject>
#include <map>
#include <string>
#include <vector>

namespace gridmoor {

struct Settings {
    double gap = 6.0;
    double cascadeSize = 0.6;
    double zoomFraction = 0.92;
    double zoomSeconds = 0.4;
    double nextWindowSeconds = 3.0;
    bool restoreOnDisplayChange = true;
    bool restoreOnAppLaunch = true;
    double restoreDelaySeconds = 1.5;
    // Group name to member bundle identifiers, in the order they were added.
    std::map<std::string, std::vector<std::string>> groups;
    bool actOnGroup = true;
    // Default key ("<scope id>|<display key>") to arrangement name.
    std::map<std::string, std::string> defaults;
    // Binding key to combo text.
    std::map<std::string, std::string> hotkeys = defaultHotkeys();

    static std::map<std::string, std::string> defaultHotkeys();

    // All twelve members.
    QJsonObject toJson() const;
    // Missing and null members keep their defaults; a member of the wrong type, or a value out
    // of range, throws (FileError for the type, ActionError::invalid for the range).
    static Settings fromJson(const QJsonObject& object);

    friend bool operator==(const Settings&, const Settings&) = default;
};

namespace SettingsRanges {
struct Range {
    const char* field;
    double Settings::*member;
    double lo;
    double hi;
};
// The checked fields, in the order they are checked.
const std::vector<Range>& all();
// Throws ActionError::invalid for the first field out of its range.
void check(const Settings& settings);
// The shortest decimal that reads back as `value`, always with a fractional part.
std::string formatNumber(double value);
}  // namespace SettingsRanges

}  // namespace gridmoor
