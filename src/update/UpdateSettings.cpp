// Reading and writing the update preferences; every call opens the file afresh, so two settings
// objects over one file always agree.
#include "update/UpdateSettings.h"

#include <QSettings>
#include <algorithm>

namespace gridmoor::update {
namespace {
// Keeps the preferences in an INI file and cleans them up on reading, not on writing. Getters
// supply the default for a missing value, and the interval also gets its lower limit there.
// Nothing is cached: a temporary QSettings does the work, and its destructor writes a change back.
constexpr double hour = 60 * 60;
}

UpdateSettings::UpdateSettings(QString file, QString group)
    : file_(std::move(file)), group_(std::move(group)) {}

// The slash is QSettings' group separator: group "updates" and name "lastCheck" give
// "updates/lastCheck".
QString UpdateSettings::key(const char* name) const {
    return group_ + QLatin1Char('/') + QLatin1String(name);
}

bool UpdateSettings::automaticChecks() const {
    return QSettings(file_, QSettings::IniFormat).value(key("automaticChecks"), true).toBool();
}

void UpdateSettings::setAutomaticChecks(bool on) {
    QSettings(file_, QSettings::IniFormat).setValue(key("automaticChecks"), on);
}

double UpdateSettings::checkInterval() const {
    bool ok = false;
    const double seconds =
        QSettings(file_, QSettings::IniFormat).value(key("checkInterval"), day).toDouble(&ok);
    // A stored 60 reads as 3600, and text that is not a number reads as a day.
    return ok ? std::max(seconds, hour) : day;
}

void UpdateSettings::setCheckInterval(double seconds) {
    QSettings(file_, QSettings::IniFormat).setValue(key("checkInterval"), seconds);
}

std::optional<double> UpdateSettings::lastCheck() const {
    const QVariant value = QSettings(file_, QSettings::IniFormat).value(key("lastCheck"));
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    // A missing or unreadable time means no known check, so the controller falls back to its first
    // delay.
    if (!value.isValid() || !ok) return std::nullopt;
    return seconds;
}

void UpdateSettings::setLastCheck(double secondsSinceEpoch) {
    QSettings(file_, QSettings::IniFormat).setValue(key("lastCheck"), secondsSinceEpoch);
}

std::optional<QString> UpdateSettings::skippedVersion() const {
    const QString version =
        QSettings(file_, QSettings::IniFormat).value(key("skippedVersion")).toString();
    // A missing key also reads as an empty string, so both mean that nothing is skipped.
    if (version.isEmpty()) return std::nullopt;
    return version;
}

void UpdateSettings::setSkippedVersion(const QString& version) {
    QSettings(file_, QSettings::IniFormat).setValue(key("skippedVersion"), version);
}

}  // namespace gridmoor::update
