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
// configured, which is the build's default unless GRIDMOOR_SITE_URL was given to CMake. With
// none, nothing is fetched from or sent to the network.
std::string site();
void setSite(const std::string& url);

// The host of the maker's site, named in messages and allowed in news links: the "siteHost"
// preference, else GRIDMOOR_SITE_HOST, else the host of `site()`.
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
// The installation number sent with usage reports ("usageInstall"): an upper-case UUID of 36
// characters, made on first use and kept.
std::string usageInstall();

}  // namespace gridmoor::Preferences
