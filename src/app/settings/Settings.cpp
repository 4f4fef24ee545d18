// The settings record, its JSON form and its allowed ranges.
#include "app/settings/Settings.h"

#include <QJsonArray>
#include <charconv>
#include <cmath>

#include "app/base/ActionError.h"
#include "app/base/BuiltInActions.h"

namespace gridmoor {
namespace {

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
    std::map<std::string, std::string> map;
    const QJsonObject object = v.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) wrongType(field, "an object of texts");
        map[it.key().toStdString()] = it.value().toString().toStdString();
    }
    out = std::move(map);
}

void readGroups(const QJsonObject& o, std::map<std::string, std::vector<std::string>>& out) {
    const QJsonValue v = o.value(QLatin1String("groups"));
    if (v.isUndefined() || v.isNull()) return;
    if (!v.isObject()) wrongType("groups", "an object of lists of texts");
    std::map<std::string, std::vector<std::string>> groups;
    const QJsonObject object = v.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isArray()) wrongType("groups", "an object of lists of texts");
        std::vector<std::string> members;
        for (const QJsonValue& member : it.value().toArray()) {
            if (!member.isString()) wrongType("groups", "an object of lists of texts");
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
        hotkeys.emplace(action.bindingKey, action.defaultCombo);
    }
    return hotkeys;
}

QJsonObject Settings::toJson() const {
    QJsonObject o;
    o["gap"] = gap;
    o["cascadeSize"] = cascadeSize;
    o["zoomFraction"] = zoomFraction;
    o["zoomSeconds"] = zoomSeconds;
    o["nextWindowSeconds"] = nextWindowSeconds;
    o["restoreOnDisplayChange"] = restoreOnDisplayChange;
    o["restoreOnAppLaunch"] = restoreOnAppLaunch;
    o["restoreDelaySeconds"] = restoreDelaySeconds;
    QJsonObject groupsObject;
    for (const auto& [name, members] : groups) {
        QJsonArray list;
        for (const auto& m : members)
            list.append(QString::fromStdString(m));
        groupsObject[QString::fromStdString(name)] = list;
    }
    o["groups"] = groupsObject;
    o["actOnGroup"] = actOnGroup;
    o["defaults"] = stringMap(defaults);
    o["hotkeys"] = stringMap(hotkeys);
    return o;
}

Settings Settings::fromJson(const QJsonObject& o) {
    Settings s;
    readNumber(o, "gap", s.gap);
    readNumber(o, "cascadeSize", s.cascadeSize);
    readNumber(o, "zoomFraction", s.zoomFraction);
    readNumber(o, "zoomSeconds", s.zoomSeconds);
    readNumber(o, "nextWindowSeconds", s.nextWindowSeconds);
    readBool(o, "restoreOnDisplayChange", s.restoreOnDisplayChange);
    readBool(o, "restoreOnAppLaunch", s.restoreOnAppLaunch);
    readNumber(o, "restoreDelaySeconds", s.restoreDelaySeconds);
    readGroups(o, s.groups);
    readBool(o, "actOnGroup", s.actOnGroup);
    readStringMap(o, "defaults", s.defaults);
    readStringMap(o, "hotkeys", s.hotkeys);
    SettingsRanges::check(s);
    return s;
}

namespace SettingsRanges {

const std::vector<Range>& all() {
    static const std::vector<Range> ranges = {
        {"gap", &Settings::gap, 0.0, 30.0},
        {"cascadeSize", &Settings::cascadeSize, 0.3, 0.9},
        {"zoomFraction", &Settings::zoomFraction, 0.6, 0.98},
        {"zoomSeconds", &Settings::zoomSeconds, 0.1, 1.0},
        {"nextWindowSeconds", &Settings::nextWindowSeconds, 0.25, 6.0},
        {"restoreDelaySeconds", &Settings::restoreDelaySeconds, 0.5, 5.0},
    };
    return ranges;
}

void check(const Settings& settings) {
    for (const Range& r : all()) {
        const double v = settings.*(r.member);
        // Written so that NaN fails too.
        if (!(r.lo <= v && v <= r.hi)) {
            throw ActionError::invalid(std::string(r.field) + " is " + formatNumber(v) +
                                       ", allowed " + formatNumber(r.lo) + " to " +
                                       formatNumber(r.hi));
        }
    }
}

std::string formatNumber(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

}  // namespace SettingsRanges
}  // namespace gridmoor
