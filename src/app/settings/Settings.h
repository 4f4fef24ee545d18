// The user's settings record and its JSON form.
#pragma once

#include <QJsonObject>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace gridmoor {

// Every member takes its default from the settings table below, so a default is stated once.
struct Settings {
    double gap;
    double cascadeSize;
    double zoomFraction;
    double zoomSeconds;
    double nextWindowSeconds;
    bool restoreOnDisplayChange;
    bool restoreOnAppLaunch;
    double restoreDelaySeconds;
    // Group name to member bundle identifiers, in the order they were added.
    std::map<std::string, std::vector<std::string>> groups;
    bool actOnGroup;
    // Default key ("<scope id>|<display key>") to arrangement name.
    std::map<std::string, std::string> defaults;
    // Binding key to combo text.
    std::map<std::string, std::string> hotkeys;

    // The defaults of every member.
    Settings();

    // The default hotkey of each built-in action.
    static std::map<std::string, std::string> defaultHotkeys();

    // All twelve members.
    QJsonObject toJson() const;
    // Missing and null members keep their defaults; a member of the wrong type, or a value out
    // of range, throws (FileError for the type, ActionError::invalid for the range).
    static Settings fromJson(const QJsonObject& object);

    friend bool operator==(const Settings&, const Settings&) = default;
};

// The settings file's vocabulary: one row per member, in the order members are read and checked.
namespace SettingsTable {
struct Number {
    double Settings::*member;
    double fallback;
    double lo;
    double hi;
};
struct Flag {
    bool Settings::*member;
    bool fallback;
};
struct Groups {
    std::map<std::string, std::vector<std::string>> Settings::*member;
};
struct Texts {
    std::map<std::string, std::string> Settings::*member;
    std::map<std::string, std::string> (*fallback)();
};
struct Field {
    // The member's name in settings.json.
    const char* name;
    std::variant<Number, Flag, Groups, Texts> kind;
};
const std::vector<Field>& all();
}  // namespace SettingsTable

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
// The shortest decimal that reads back as `value`, in positional digits, always with a
// fractional part.
std::string formatNumber(double value);
}  // namespace SettingsRanges

}  // namespace gridmoor
