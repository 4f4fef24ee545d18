// The maker's news in the status menu: the daily fetch, the entries shown and their last error.
#pragma once

#include <QByteArray>
#include <optional>
#include <string>
#include <vector>

#include "core/News.h"

namespace gridmoor::News {

// Starts one fetch of the feed; its outcome replaces the entries or sets the error later, on the
// main thread. Does nothing at all when no site is configured.
void fetch();
// The entries the menu shows now.
const std::vector<NewsItem>& items();
// Why the last fetch failed, "News: <description>"; none after a good one.
const std::optional<std::string>& lastError();
// Dismisses the entry for good, removes it from the menu and opens its page.
void open(const NewsItem& item);
// Back to the state before start-up; a fetch still in flight is ignored when it ends.
void reset();

// The feed document decoded; throws std::runtime_error naming the first missing or mistyped key.
NewsFeed decode(const QByteArray& body);
// Whether the desktop's URL parser reads `url` as the same https link the rules checked: valid in
// strict mode, scheme "https", the host as written, no user-info and no port.
bool opensAsWritten(const std::string& url);
// The two hosts entry links may point to, from the preferences.
NewsHosts hosts();

}  // namespace gridmoor::News
