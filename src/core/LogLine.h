// What a log line may hold: outside text (names, titles, URLs) reaches the log only escaped and
// cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gridmoor::LogLine {

// The longest line the log takes, in bytes, after escaping. A longer line keeps its start and its
// end, which name the action and the outcome, and says how much was left out between them.
inline constexpr std::size_t maxBytes = 1024;

// `line` made safe for syslog and a terminal: control characters (U+0000–U+001F, U+007F and the
// C1 range U+0080–U+009F) and bytes that are not UTF-8 are shown escaped ("\n", "\t", "\\",
// "\x00", "\u0085"), and a line longer than `maxBytes` is cut in the middle at a character
// boundary, with "… (N bytes left out) …" where it was cut.
std::string clean(std::string_view line);

}  // namespace gridmoor::LogLine
