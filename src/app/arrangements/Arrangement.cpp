// The arrangement records and their JSON form.
#include "app/arrangements/Arrangement.h"

#include <chrono>
#include <cmath>
#include <limits>

#include <QJsonDocument>
#include <QJsonParseError>

#include "app/ax/AXWindow.h"
#include "app/base/ActionError.h"

namespace gridmoor {
namespace {

// Converts arrangements to JSON and back, and reads and writes their timestamps. Reading is
// strict: the small helpers check presence and type, and the first fault throws a FileError that
// abandons the whole list. File bytes are split into single arrangements by a bracket scan, each
// of which is parsed and converted before the next; input the scan can't follow goes to one parse
// of everything. Writing mirrors the reader's member names and leaves optional members out when
// they hold their default.
[[noreturn]] void malformed(const std::string& what) {
    throw FileError("arrangement data is malformed: " + what);
}

QJsonValue member(const QJsonObject& o, const char* name) {
    // Only an absent member is undefined. An explicit null gets through here and is refused by the
    // caller's type check instead.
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
    // The length must be exactly two, so callers can index 0 and 1 without checking again.
    if (!v.isArray() || v.toArray().size() != 2) malformed(std::string(what) + " is not a pair");
    return v.toArray();
}

SavedWindow windowFromJson(const QJsonValue& value) {
    if (!value.isObject()) malformed("a window is not an object");
    const QJsonObject o = value.toObject();
    SavedWindow w;
    // Brought to the same Unicode form as the titles of listed windows, so an exact comparison
    // still matches when a file spells an accent differently.
    w.title = normalizedTitle(text(o, "title"));
    const QJsonValue order = member(o, "order");
    const double orderNumber = number(order, "\"order\"");
    // Compared as doubles first: converting one out of the int range is undefined.
    if (!(orderNumber >= std::numeric_limits<int>::min() &&
          orderNumber <= std::numeric_limits<int>::max()) ||
        orderNumber != std::trunc(orderNumber)) {
        // For example, 2.0 is accepted and becomes 2, 2.5 fails the truncation test and 3e9 fails
        // the range test.
        malformed("\"order\" is not an integer");
    }
    w.order = static_cast<int>(orderNumber);
    // The frame is nested as [[x, y], [width, height]]: [[10, 20], [800, 600]] becomes Rect{10,
    // 20, 800, 600}.
    const QJsonArray frame = pair(member(o, "frame"), "\"frame\"");
    const QJsonArray origin = pair(frame[0], "the frame's origin");
    const QJsonArray size = pair(frame[1], "the frame's size");
    w.frame = Rect{number(origin[0], "x"), number(origin[1], "y"), number(size[0], "width"),
                   number(size[1], "height")};
    // Absent and null both mean that no application was saved; another type is an error rather
    // than being ignored.
    const QJsonValue app = o.value("app");
    if (!app.isUndefined() && !app.isNull()) {
        if (!app.isString()) malformed("\"app\" is not a text");
        w.app = app.toString().toStdString();
    }
    const QJsonValue maximized = o.value("maximized");
    if (!maximized.isUndefined() && !maximized.isNull()) {
        if (!maximized.isBool()) malformed("\"maximized\" is not true or false");
        w.maximized = maximized.toBool();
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
    // Written only when true, since the reader takes absence as false.
    if (w.maximized) o["maximized"] = true;
    return o;
}

}  // namespace

bool SavedWindow::showable(const Rect& f) {
    // Both bounds are inclusive, so a width of 1 passes and 0.5 doesn't. NaN fails because each
    // comparison with it is false.
    const auto within = [](double v, double lo, double hi) { return lo <= v && v <= hi; };
    // A window is at least one pixel each way: a smaller saved size would restore as a 1×1 speck.
    return within(f.x, -32768, 32767) && within(f.y, -32768, 32767) && within(f.width, 1, 65535) &&
           within(f.height, 1, 65535);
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
    // Fractions of a second are lost here, so an arrangement read back may differ from the one
    // saved when compared with ==, which includes `updated`.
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
    // Must be read before the windows, because the message about a frame out of range quotes it.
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
        // Checked on reading, so one frame out of range rejects the arrangement and, with it, the
        // list being read.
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
    // An exception from one element leaves no partial list behind.
    for (const QJsonValue& a : value.toArray())
        list.push_back(fromJson(a));
    return list;
}

namespace {

bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where the JSON value that starts at `at` ends, found from its brackets and strings alone, or
// nothing when the bytes end first. Whether the value is well-formed is for the parser to say.
std::optional<qsizetype> valueEnd(const QByteArray& bytes, qsizetype at) {
    // Brackets are counted without matching their kinds. For {"a":[1]}, starting at 0, the depth
    // runs 1, 2, 1, 0 and the result is 9, one past the closing brace, leaving the comma to the
    // caller.
    int depth = 0;
    bool inString = false;
    for (qsizetype i = at; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            // Brackets and commas inside a string are text and must not reach the depth count.
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) return i + 1;
            // A closing bracket with nothing open belongs to the enclosing list, as after the
            // number in [1] or after the comma in [1,]. The caller then parses the whole file.
            if (depth < 0) return std::nullopt;
        } else if (depth == 0 && (c == ',' || space(c))) {
            // When the very first byte is a comma, this returns `at` itself, which the caller
            // treats as no value.
            return i;  // a bare value such as a number
        }
    }
    return std::nullopt;
}

[[noreturn]] void notJson(const QJsonParseError& error, qsizetype base) {
    // `base` shifts the parser's offset from the piece it was given to the position in the file.
    throw FileError("the file is not valid JSON (" + error.errorString().toStdString() +
                    " at offset " + std::to_string(base + error.offset) + ")");
}

// The whole file parsed at once: only for bytes that the piecewise reading cannot take, to name
// their fault as the parser does, or to read them should the two ever disagree.
std::vector<Arrangement> wholeDocument(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) notJson(error, 0);
    if (!document.isArray()) throw FileError("the file does not hold a list");
    return Arrangement::listFromJson(document.array());
}

}  // namespace

std::vector<Arrangement> Arrangement::listFromBytes(const QByteArray& bytes) {
    // `at` is the read position throughout: each step moves it past what was consumed, and every
    // fallback ignores it and starts again from the first byte.
    qsizetype at = 0;
    const auto skipSpace = [&] {
        while (at < bytes.size() && space(bytes[at]))
            ++at;
    };
    skipSpace();
    if (at == bytes.size() || bytes[at] != '[') return wholeDocument(bytes);
    ++at;
    std::vector<Arrangement> list;
    skipSpace();
    // An empty list needs its own branch, because the loop expects a value and valueEnd finds none
    // at a closing bracket.
    if (at < bytes.size() && bytes[at] == ']') {
        ++at;
    } else {
        while (true) {
            skipSpace();
            const auto end = valueEnd(bytes, at);
            if (!end || *end == at) return wholeDocument(bytes);
            // Each arrangement is parsed on its own and dropped once read; inside brackets, as in
            // the file, so that it is held to the same rules (its depth among them).
            QJsonParseError error;
            // The copy covers just this element, and the added brackets make it a one-element
            // array, which is why the result is taken from index 0 below.
            const QJsonDocument single =
                QJsonDocument::fromJson("[" + bytes.mid(at, *end - at) + "]", &error);
            if (error.error != QJsonParseError::NoError) {
                // A broken object can be reported from its own piece. Anything else that fails
                // goes through the full parse, which decides how to name the fault.
                if (bytes[at] != '{') return wholeDocument(bytes);
                // The added bracket takes offset 0, so offset 1 is the byte at `at`. With an
                // element at 40, a piece offset of 6 is reported as 45.
                notJson(error, at - 1);
            }
            // Converted before the next element is looked at, so a wrong member here is reported
            // ahead of a syntax fault further on.
            list.push_back(fromJson(single.array().at(0)));
            at = *end;
            skipSpace();
            if (at < bytes.size() && bytes[at] == ',') {
                // After a trailing comma the next pass meets the closing bracket, finds no value
                // and falls back to the full parse.
                ++at;
                continue;
            }
            if (at < bytes.size() && bytes[at] == ']') {
                ++at;
                break;
            }
            // Two values with no comma between them, such as [{} {}], end up here.
            return wholeDocument(bytes);
        }
    }
    skipSpace();
    // Bytes after the closing bracket make the file invalid even though every element was read, so
    // the finished list isn't returned.
    if (at != bytes.size()) return wholeDocument(bytes);
    return list;
}

namespace IsoDate {

std::string format(Clock::WallTime time) {
    using namespace std::chrono;
    // Rounds down rather than toward zero: half a second before 1970 becomes 23:59:59 on 31
    // December 1969. Rounding the day down as well keeps the time of day from going negative.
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
    // "YYYY-MM-DDTHH:MM:SS" then "Z" or "+HH:MM" / "-HH:MM", read by hand: a pattern matcher
    // costs more than the rest of reading an arrangement.
    const auto digits = [&](std::size_t at, std::size_t count) -> std::optional<int> {
        // The length is checked before any character is read, so short text gives nothing. Signs
        // and spaces aren't digits and fail too.
        if (at + count > text.size()) return std::nullopt;
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const auto is = [&](std::size_t at, char c) { return at < text.size() && text[at] == c; };
    const auto y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2), h = digits(11, 2),
               mi = digits(14, 2), sec = digits(17, 2);
    if (!y || !mo || !d || !h || !mi || !sec || !is(4, '-') || !is(7, '-') || !is(10, 'T') ||
        !is(13, ':') || !is(16, ':')) {
        return std::nullopt;
    }
    std::optional<int> offsetHours, offsetMinutes;
    bool ahead = false;
    // The exact lengths, 20 with Z and 25 with an offset, rule out fractions of a second and
    // trailing text.
    const bool utc = text.size() == 20 && is(19, 'Z');
    if (!utc) {
        if (text.size() != 25 || !(is(19, '+') || is(19, '-')) || !is(22, ':')) return std::nullopt;
        ahead = is(19, '+');
        offsetHours = digits(20, 2);
        offsetMinutes = digits(23, 2);
        if (!offsetHours || !offsetMinutes) return std::nullopt;
    }
    const year_month_day ymd{year{*y}, month{unsigned(*mo)}, day{unsigned(*d)}};
    // ok() refuses dates that don't exist, such as 30 February. A leap second written as :60 is
    // refused too.
    if (!ymd.ok() || *h > 23 || *mi > 59 || *sec > 59) return std::nullopt;
    // Counted in whole seconds, which hold any four-digit year; the clock's finer unit would
    // overflow before the range check below.
    auto time = sys_days{ymd} + hours{*h} + minutes{*mi} + seconds{*sec};
    if (offsetHours) {
        if (*offsetHours > 23 || *offsetMinutes > 59) return std::nullopt;
        const auto offset = hours{*offsetHours} + minutes{*offsetMinutes};
        // A zone ahead of UTC is subtracted: 10:00:00+02:00 is 08:00:00Z, and 10:00:00-05:30 is
        // 15:30:00Z.
        time = ahead ? time - offset : time + offset;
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
