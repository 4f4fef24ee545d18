// Checking outside text before it becomes a name.
#include "app/base/Text.h"

#include <cstdint>

namespace gridmoor::Text {

bool isPlain(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
        const std::uint8_t lead = byte(i);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
            code = lead & 0x1fu;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            code = lead & 0x0fu;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            code = lead & 0x07u;
        } else {
            // Bytes 0x80 to 0xbf only continue a character, 0xc0 and 0xc1 could only start
            // overlong forms, and leads above 0xf4 lie past U+10FFFF.
            return false;
        }
        // A sequence cut off by the end of the text is refused before the loop reads its bytes.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((byte(i + k) & 0xc0u) != 0x80u) return false;
            // Each continuation byte adds six bits: c3 a9 gives 0x03, then 0xe9.
            code = (code << 6) | (byte(i + k) & 0x3fu);
        }
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        const bool surrogate = code >= 0xd800 && code <= 0xdfff;
        // Tested on the code point, since U+0080 to U+009F arrive as two bytes.
        const bool control = code < 0x20 || (code >= 0x7f && code <= 0x9f);
        if (overlong || surrogate || code > 0x10ffff || control) return false;
        i += length;
    }
    // Empty text also ends up here and counts as plain.
    return true;
}

}  // namespace gridmoor::Text
