// The arrangement records and their JSON form.
#include "app/arrangements/Arrangement.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <regex>

#include "app/ax/AXWindow.h"
#include "app/base/ActionError.h"

namespace gridmoor {
namespace {

[[noreturn]] void malformed(const std::string& what) {
    throw FileError("arrangement data is malformed: " + what);
}

QJsonValue member(const QJsonObject& o, const char* name) {
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isUndefined()) malformed(std::string("missing \"") + name + "\"");
    return v;
}

std::string text(const QJsonObject& o, const char* name) {
    const QJsonValue v = member(o, name);
    if (!v.isString()) malformed(std::string("\"") + name + "\" is not a text");
    return v.toString().toStdString();
}

double number(const QJsonValue& v, const char* what) {
    if (!v.isDouble()) malformed(std::string(what) + " is not a number");
    return v.toDouble();
}

QJsonArray pair(const QJsonValue& v, const char* what) {
    if (!v.isArray() || v.toArray().size() != 2) malformed(std::string(what) + " is not a pair");
    return v.toArray();
}

SavedWindow windowFromJson(const QJsonValue& value) {
    if (!value.isObject()) malformed("a window is not an object");
    const QJsonObject o = value.toObject();
    SavedWindow w;
    w.title = normalizedTitle(text(o, "title"));
    const QJsonValue order = member(o, "order");
    const double orderNumber = number(order, "\"order\"");
    // Compared as doubles first: converting one out of the int range is undefined.
    if (!(orderNumber >= std::numeric_limits<int>::min() &&
          orderNumber <= std::numeric_limits<int>::max()) ||
        orderNumber != std::trunc(orderNumber)) {
        malformed("\"order\" is not an integer");
    }
    w.order = static_cast<int>(orderNumber);
    const QJsonArray frame = pair(member(o, "frame"), "\"frame\"");
    const QJsonArray origin = pair(frame[0], "the frame's origin");
    const QJsonArray size = pair(frame[1], "the frame's size");
    w.frame = Rect{number(origin[0], "x"), number(origin[1], "y"), number(size[0], "width"),
                   number(size[1], "height")};
    const QJsonValue app = o.value("app");
    if (!app.isUndefined() && !app.isNull()) {
        if (!app.isString()) malformed("\"app\" is not a text");
        w.app = app.toString().toStdString();
    }
    return w;
}

QJsonObject windowToJson(const SavedWindow& w) {
    QJsonObject o;
    o["title"] = QString::fromStdString(w.title);
    o["order"] = w.order;
    o["frame"] =
        QJsonArray{QJsonArray{w.frame.x, w.frame.y}, QJsonArray{w.frame.width, w.frame.height}};
    if (w.app) o["app"] = QString::fromStdString(*w.app);
    return o;
}

}  // namespace

bool SavedWindow::showable(const Rect& f) {
    const auto within = [](double v, double lo, double hi) { return lo <= v && v <= hi; };
    return within(f.x, -32768, 32767) && within(f.y, -32768, 32767) && within(f.width, 0, 65535) &&
           within(f.height, 0, 65535);
}

QJsonObject Arrangement::toJson() const {
    QJsonObject o;
    o["name"] = QString::fromStdString(name);
    o["bundleId"] = QString::fromStdString(bundleId);
    o["appName"] = QString::fromStdString(appName);
    o["displayKey"] = QString::fromStdString(displayKey);
    o["displayLabel"] = QString::fromStdString(displayLabel);
    QJsonArray list;
    for (const SavedWindow& w : windows)
        list.append(windowToJson(w));
    o["windows"] = list;
    o["updated"] = QString::fromStdString(IsoDate::format(updated));
    return o;
}

Arrangement Arrangement::fromJson(const QJsonValue& value) {
    if (!value.isObject()) malformed("an arrangement is not an object");
    const QJsonObject o = value.toObject();
    Arrangement a;
    a.appName = text(o, "appName");
    a.bundleId = text(o, "bundleId");
    a.displayKey = text(o, "displayKey");
    a.displayLabel = text(o, "displayLabel");
    a.name = text(o, "name");
    const std::string updated = text(o, "updated");
    const auto date = IsoDate::parse(updated);
    if (!date) {
        malformed("\"updated\" is not an ISO 8601 date and time between the years 1678 and 2261: " +
                  updated);
    }
    a.updated = *date;
    const QJsonValue windows = member(o, "windows");
    if (!windows.isArray()) malformed("\"windows\" is not a list");
    for (const QJsonValue& w : windows.toArray()) {
        a.windows.push_back(windowFromJson(w));
        if (!SavedWindow::showable(a.windows.back().frame)) {
            malformed("a frame of \"" + a.name + "\" lies beyond what the window system can show");
        }
    }
    return a;
}

QJsonArray Arrangement::toJson(const std::vector<Arrangement>& list) {
    QJsonArray array;
    for (const Arrangement& a : list)
        array.append(a.toJson());
    return array;
}

std::vector<Arrangement> Arrangement::listFromJson(const QJsonValue& value) {
    if (!value.isArray()) malformed("the file does not hold a list");
    std::vector<Arrangement> list;
    for (const QJsonValue& a : value.toArray())
        list.push_back(fromJson(a));
    return list;
}

namespace IsoDate {

std::string format(Clock::WallTime time) {
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto day = floor<days>(seconds);
    const year_month_day ymd{day};
    const hh_mm_ss hms{seconds - day};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(ymd.year()),
                  unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                  int(hms.minutes().count()), int(hms.seconds().count()));
    return buffer;
}

std::optional<Clock::WallTime> parse(const std::string& text) {
    using namespace std::chrono;
    static const std::regex pattern(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(Z|([+-])(\d{2}):(\d{2}))$)");
    std::smatch m;
    if (!std::regex_match(text, m, pattern)) return std::nullopt;
    const auto n = [&](int i) { return std::stoi(m[i].str()); };
    const year_month_day ymd{year{n(1)}, month{unsigned(n(2))}, day{unsigned(n(3))}};
    if (!ymd.ok() || n(4) > 23 || n(5) > 59 || n(6) > 59) return std::nullopt;
    auto time = sys_days{ymd} + hours{n(4)} + minutes{n(5)} + seconds{n(6)};
    if (m[7] != "Z") {
        if (n(9) > 23 || n(10) > 59) return std::nullopt;
        const auto offset = hours{n(9)} + minutes{n(10)};
        time = m[8] == "+" ? time - offset : time + offset;
    }
    // The clock's time points hold about 292 years either side of 1970; a date beyond them
    // would wrap around into another one.
    if (time < time_point_cast<seconds>(Clock::WallTime::min()) + seconds{1} ||
        time > time_point_cast<seconds>(Clock::WallTime::max()) - seconds{1}) {
        return std::nullopt;
    }
    return time_point_cast<Clock::WallTime::duration>(time);
}

}  // namespace IsoDate
}  // namespace gridmoor
