// The settings record, its JSON form and its allowed ranges.
#include "app/settings/Settings.h"

#include <QJsonArray>
#include <charconv>
#include <cmath>

#include "app/base/ActionError.h"
#include "app/base/BuiltInActions.h"

namespace gridmoor {
namespace {

// Builds, reads, writes and checks the settings by walking one table, so a setting's name, default
// and range are stated in a single row. The constructor fills each member from its row, toJson()
// writes each one out, and fromJson() starts from the defaults and overlays what the JSON holds.
// Each walk uses std::visit to pick the treatment for the row's kind. SettingsRanges takes its
// list from the numeric rows, and fromJson() ends by checking the result against it.
QJsonObject stringMap(const std::map<std::string, std::string>& map) {
    QJsonObject out;
    for (const auto& [key, value] : map) {
        out[QString::fromStdString(key)] = QString::fromStdString(value);
    }
    return out;
}

[[noreturn]] void wrongType(const char* field, const char* expected) {
    throw FileError(std::string("the member \"") + field + "\" is not " + expected);
}

void readNumber(const QJsonObject& o, const char* field, double& out) {
    const QJsonValue v = o.value(QLatin1String(field));
    if (v.isUndefined() || v.isNull()) return;
    // Qt reports whole JSON numbers as doubles too, so 6 and 6.0 both pass.
    if (!v.isDouble()) wrongType(field, "a number");
    out = v.toDouble();
}

void readBool(const QJsonObject& o, const char* field, bool& out) {
    const QJsonValue v = o.value(QLatin1String(field));
    if (v.isUndefined() || v.isNull()) return;
    if (!v.isBool()) wrongType(field, "true or false");
    out = v.toBool();
}

void readStringMap(const QJsonObject& o, const char* field,
                   std::map<std::string, std::string>& out) {
    const QJsonValue v = o.value(QLatin1String(field));
    if (v.isUndefined() || v.isNull()) return;
    if (!v.isObject()) wrongType(field, "an object of texts");
    // Entries are collected apart and moved over only when all of them are texts, so a failure
    // leaves the target untouched. The move replaces the whole map and does not merge: a "hotkeys"
    // object with one entry leaves the other actions without an entry, not with their defaults.
    std::map<std::string, std::string> map;
    const QJsonObject object = v.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) wrongType(field, "an object of texts");
        map[it.key().toStdString()] = it.value().toString().toStdString();
    }
    out = std::move(map);
}

void readGroups(const QJsonObject& o, const char* field,
                std::map<std::string, std::vector<std::string>>& out) {
    const QJsonValue v = o.value(QLatin1String(field));
    if (v.isUndefined() || v.isNull()) return;
    if (!v.isObject()) wrongType(field, "an object of lists of texts");
    std::map<std::string, std::vector<std::string>> groups;
    const QJsonObject object = v.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isArray()) wrongType(field, "an object of lists of texts");
        // Members keep their order in the array, and duplicates are kept. An empty array still
        // creates its group.
        std::vector<std::string> members;
        for (const QJsonValue& member : it.value().toArray()) {
            if (!member.isString()) wrongType(field, "an object of lists of texts");
            members.push_back(member.toString().toStdString());
        }
        groups[it.key().toStdString()] = std::move(members);
    }
    out = std::move(groups);
}

}  // namespace

std::map<std::string, std::string> Settings::defaultHotkeys() {
    std::map<std::string, std::string> hotkeys;
    for (const BuiltInActionInfo& action : BuiltInActions::all()) {
        // If two actions shared a binding key, emplace would keep the combo of the first.
        hotkeys.emplace(action.bindingKey, action.defaultCombo);
    }
    return hotkeys;
}

// The numeric and boolean members have no initializers of their own, so a new member without a
// table row would hold an indeterminate value.
Settings::Settings() {
    for (const SettingsTable::Field& field : SettingsTable::all()) {
        std::visit(
            [this](const auto& kind) {
                using Kind = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<Kind, SettingsTable::Groups>) {
                    (this->*kind.member).clear();
                } else if constexpr (std::is_same_v<Kind, SettingsTable::Texts>) {
                    // A null fallback means the map starts empty, as "defaults" does; the function
                    // for "hotkeys" is called again for each new record.
                    this->*kind.member = kind.fallback ? kind.fallback() : decltype(hotkeys){};
                } else {
                    this->*kind.member = kind.fallback;
                }
            },
            field.kind);
    }
}

QJsonObject Settings::toJson() const {
    QJsonObject o;
    for (const SettingsTable::Field& field : SettingsTable::all()) {
        // The lambda names its return type because its branches produce an object, a number or a
        // boolean, and std::visit needs one common type.
        QJsonValue value = std::visit(
            [this](const auto& kind) -> QJsonValue {
                using Kind = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<Kind, SettingsTable::Groups>) {
                    QJsonObject groupsObject;
                    for (const auto& [name, members] : this->*kind.member) {
                        QJsonArray list;
                        for (const auto& m : members)
                            list.append(QString::fromStdString(m));
                        groupsObject[QString::fromStdString(name)] = list;
                    }
                    return groupsObject;
                } else if constexpr (std::is_same_v<Kind, SettingsTable::Texts>) {
                    return stringMap(this->*kind.member);
                } else {
                    return this->*kind.member;
                }
            },
            field.kind);
        o[QLatin1String(field.name)] = value;
    }
    return o;
}

Settings Settings::fromJson(const QJsonObject& o) {
    Settings s;
    for (const SettingsTable::Field& field : SettingsTable::all()) {
        std::visit(
            [&](const auto& kind) {
                using Kind = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<Kind, SettingsTable::Number>) {
                    // The read helpers leave their target alone when the member is missing or
                    // null, which is how the default set by the constructor survives.
                    readNumber(o, field.name, s.*kind.member);
                } else if constexpr (std::is_same_v<Kind, SettingsTable::Flag>) {
                    readBool(o, field.name, s.*kind.member);
                } else if constexpr (std::is_same_v<Kind, SettingsTable::Groups>) {
                    readGroups(o, field.name, s.*kind.member);
                } else {
                    readStringMap(o, field.name, s.*kind.member);
                }
            },
            field.kind);
    }
    // The check runs after every row has been read, so a wrong type is reported ahead of a bad
    // range. With gap 50 and a text for zoomSeconds, the error is about zoomSeconds.
    SettingsRanges::check(s);
    return s;
}

namespace SettingsTable {

const std::vector<Field>& all() {
    // A numeric row gives the default, then the lowest and highest allowed value: gap starts at 6
    // and may be 0 to 30. A default has to lie within its own range, because the first start
    // writes the defaults and reads them back through the check. The table is built on first use,
    // so it is ready even for a Settings object constructed during static initialization.
    static const std::vector<Field> fields = {
        {"gap", Number{&Settings::gap, 6.0, 0.0, 30.0}},
        {"cascadeSize", Number{&Settings::cascadeSize, 0.6, 0.3, 0.9}},
        {"zoomFraction", Number{&Settings::zoomFraction, 0.92, 0.6, 0.98}},
        {"zoomSeconds", Number{&Settings::zoomSeconds, 0.4, 0.1, 1.0}},
        {"nextWindowSeconds", Number{&Settings::nextWindowSeconds, 3.0, 0.25, 6.0}},
        {"restoreOnDisplayChange", Flag{&Settings::restoreOnDisplayChange, true}},
        {"restoreOnAppLaunch", Flag{&Settings::restoreOnAppLaunch, true}},
        {"restoreDelaySeconds", Number{&Settings::restoreDelaySeconds, 1.5, 0.5, 5.0}},
        {"groups", Groups{&Settings::groups}},
        {"actOnGroup", Flag{&Settings::actOnGroup, true}},
        {"defaults", Texts{&Settings::defaults, nullptr}},
        {"hotkeys", Texts{&Settings::hotkeys, &Settings::defaultHotkeys}},
    };
    return fields;
}

}  // namespace SettingsTable

namespace SettingsRanges {

const std::vector<Range>& all() {
    static const std::vector<Range> ranges = [] {
        std::vector<Range> out;
        for (const SettingsTable::Field& field : SettingsTable::all()) {
            // Rows of other kinds have no range and are passed over, so a new Number row is
            // checked without any change here.
            if (const auto* number = std::get_if<SettingsTable::Number>(&field.kind))
                out.push_back({field.name, number->member, number->lo, number->hi});
        }
        return out;
    }();
    return ranges;
}

void check(const Settings& settings) {
    for (const Range& r : all()) {
        const double v = settings.*(r.member);
        // Written so that NaN fails too.
        if (!(r.lo <= v && v <= r.hi)) {
            // A gap of 31 gives "gap is 31.0, allowed 0.0 to 30.0".
            throw ActionError::invalid(std::string(r.field) + " is " + formatNumber(v) +
                                       ", allowed " + formatNumber(r.lo) + " to " +
                                       formatNumber(r.hi));
        }
    }
}

std::string formatNumber(double value) {
    // Handled first, since the text for these values has no point and would end up with ".0"
    // appended.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // Positional digits of the largest double take 309 characters and a sign.
    char buffer[320];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    // A whole value such as 6 is converted to "6" and becomes "6.0" here.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

}  // namespace SettingsRanges
}  // namespace gridmoor
