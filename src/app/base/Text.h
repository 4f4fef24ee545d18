// Whether outside text can stand for a name: what is saved under it must read back the same,
// and what is printed or logged with it must not be cut short or break a line.
#pragma once

#include <string_view>

namespace gridmoor::Text {

// Well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF) without control
// characters (U+0000–U+001F, U+007F–U+009F).
bool isPlain(std::string_view text);

}  // namespace gridmoor::Text
