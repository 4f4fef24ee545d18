// The update controller's own preferences, in a QSettings file under a group of their own.
#pragma once

#include <QString>
#include <optional>

namespace gridmoor::update {

class UpdateSettings {
  public:
    static constexpr double day = 24 * 60 * 60;

    // `file` is an INI file's path; `group` keeps these keys apart from the host's own.
    UpdateSettings(QString file, QString group);

    // Scheduled checks; on unless the user switched them off.
    bool automaticChecks() const;
    void setAutomaticChecks(bool on);
    // Seconds between scheduled checks; a day unless set. Never less than an hour, so a bad value
    // cannot make the controller hammer the server.
    double checkInterval() const;
    void setCheckInterval(double seconds);
    // Wall-clock seconds since the epoch of the last scheduled check that got an answer.
    std::optional<double> lastCheck() const;
    void setLastCheck(double secondsSinceEpoch);
    // The version the user chose to skip, if any.
    std::optional<QString> skippedVersion() const;
    void setSkippedVersion(const QString& version);

  private:
    QString key(const char* name) const;

    QString file_;
    QString group_;
};

}  // namespace gridmoor::update
