// The few small preferences kept outside the JSON files, in QSettings
// ($XDG_CONFIG_HOME/Gridmoor/Gridmoor.conf).
#pragma once

#include <optional>
#include <set>
#include <string>

namespace gridmoor::Preferences {

// The preferences file, found afresh from $XDG_CONFIG_HOME on each call.
std::string file();

// The maker's web site, such as "https://example.org" (no trailing slash); empty when none is
// configured, which is the build's default unless GRIDMOOR_SITE_URL was given to CMake, and
// empty when the one configured is refused (`siteProblem`). With none, nothing is fetched from
// or sent to the network.
std::string site();
void setSite(const std::string& url);
// Why the configured site is refused, as one line for the menu's problems: it must be https,
// or plain http on a loopback address (127.0.0.0/8, ::1, localhost) for tests and local
// mirrors, so that the install number and counts never cross a network in clear. None when the
// site is used or none is configured.
std::optional<std::string> siteProblem();

// The host of the maker's site, named in messages and allowed in news links: the "siteHost"
// preference, else GRIDMOOR_SITE_HOST, else the host of the configured site.
std::string siteHost();
// The host of the application store's web pages, the other host news links may name: the
// "storeHost" preference, else GRIDMOOR_STORE_HOST ("flathub.org" by default).
std::string storeHost();
void setHosts(const std::string& site, const std::string& store);

// The ids of the news entries the user has opened ("newsDismissed"); empty when never set.
std::set<std::string> newsDismissed();
void setNewsDismissed(const std::set<std::string>& ids);

// The answer to sharing usage counts ("shareUsage"); none while unanswered or not a boolean.
std::optional<bool> shareUsage();
void setShareUsage(bool share);
// Whether the notice that this desktop has no tray, and so no icon, has been shown
// ("noTrayNoticeShown"); it is shown once.
bool noTrayNoticeShown();
void setNoTrayNoticeShown(bool shown);

// The installation number sent with usage reports ("usageInstall"): an upper-case UUID of 36
// characters, made on first use and kept.
std::string usageInstall();

}  // namespace gridmoor::Preferences
