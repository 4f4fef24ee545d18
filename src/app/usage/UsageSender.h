// The daily usage report: each finished day's counts sent to the maker's site, with consent.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <optional>
#include <string>

#include "app/usage/UsageStore.h"

namespace gridmoor::UsageSender {

// With consent and a configured site: sends each finished day of the last 30 as its own report,
// drops older days, and keeps today's and later days. Replies are handled later, on the main
// thread: a delivered day leaves the file, any other outcome becomes the last error.
void run();
// The report of one day.
QJsonObject body(const std::string& day, const UsageStore::Counts& counts);
// Why the last report failed, "Usage report for <day>: <reason>"; none after a delivered one.
const std::optional<std::string>& lastError();
// Back to the state before start-up; replies still in flight are ignored when they come.
void reset();

// The distribution's NAME and VERSION_ID from the text of an os-release file, such as
// "Debian GNU/Linux 12"; "missing" when there is no NAME.
std::string osName(const QByteArray& osRelease);

}  // namespace gridmoor::UsageSender
