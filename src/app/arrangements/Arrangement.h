// A named snapshot of a scope's windows on one set of displays, and its JSON form.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <optional>
#include <string>
#include <vector>

#include "core/Geometry.h"
#include "platform/Clock.h"

namespace gridmoor {

struct SavedWindow {
    std::string title;
    // Position in the reading order of the arrangement's windows when saved, from 0.
    int order = 0;
    Rect frame;
    // The window's own application; only in arrangements of an App Group.
    std::optional<std::string> app;
    // Maximized when saved, at `frame`. Absent from the file means not maximized, as in files
    // written before it was kept.
    bool maximized = false;

    // Whether a frame fits the window system's coordinates: X carries positions as 16-bit
    // signed and sizes as 16-bit unsigned numbers. NaN and infinities never fit.
    static bool showable(const Rect& frame);

    friend bool operator==(const SavedWindow&, const SavedWindow&) = default;
};

struct Arrangement {
    std::string name;
    // The scope id it belongs to.
    std::string bundleId;
    std::string appName;
    std::string displayKey;
    std::string displayLabel;
    std::vector<SavedWindow> windows;
    Clock::WallTime updated;

    // Same scope, same display set, same name.
    bool sameIdentity(const Arrangement& other) const {
        return bundleId == other.bundleId && displayKey == other.displayKey && name == other.name;
    }

    QJsonObject toJson() const;
    // Throws FileError on any missing member, wrong type or malformed date.
    static Arrangement fromJson(const QJsonValue& value);

    static QJsonArray toJson(const std::vector<Arrangement>& list);
    static std::vector<Arrangement> listFromJson(const QJsonValue& value);
    // The list a file's bytes hold, read one arrangement at a time so that a large file never
    // stands in memory as a whole document: the same list as `listFromJson` of the parsed bytes.
    // Throws FileError, naming the fault for bytes that are not JSON.
    static std::vector<Arrangement> listFromBytes(const QByteArray& bytes);

    friend bool operator==(const Arrangement&, const Arrangement&) = default;
};

namespace IsoDate {
// "YYYY-MM-DDTHH:MM:SSZ" in UTC, to the second.
std::string format(Clock::WallTime time);
// Date and time to the second with a zone designator (Z or ±HH:MM); nothing else.
std::optional<Clock::WallTime> parse(const std::string& text);
}  // namespace IsoDate

}  // namespace gridmoor
