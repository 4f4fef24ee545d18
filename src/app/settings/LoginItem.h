// Launching Gridmoor at login, through an XDG autostart entry.
#pragma once

#include <QString>

namespace gridmoor::LoginItem {

// The autostart entry's location.
QString file();
// Whether the entry exists and is not hidden.
bool enabled();
// Adds or removes the autostart entry and posts "Launch at Login on/off", or a failure report.
void set(bool on);
// The command the entry starts; the running binary unless set otherwise (tests).
void setExecutable(const QString& path);

}  // namespace gridmoor::LoginItem
