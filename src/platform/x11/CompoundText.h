// Decoding of the X11 text encodings that window titles come in, to UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace gridmoor::x11 {

// ISO 8859-1 bytes (the X11 STRING type) as UTF-8.
std::string latin1ToUtf8(std::string_view bytes);

// COMPOUND_TEXT as UTF-8. Understands the Latin-1 halves, UTF-8 segments (ESC % G … ESC % @) and
// the Cyrillic right half (ESC - L), which is what X11 toolkits write for titles outside Latin-1;
// text in any other character set becomes U+FFFD, one per run.
std::string compoundTextToUtf8(std::string_view bytes);

}  // namespace gridmoor::x11
