// The display identity in a monitor's EDID block.
#include "platform/x11/Edid.h"

#include <algorithm>
#include <array>

namespace gridmoor::x11 {

// Reads vendor, product, serial and monitor name from an EDID block, giving nothing when it is
// under 128 bytes or lacks the fixed header. The name is optional and keeps its default if no
// descriptor holds one.
std::optional<EdidIdentity> parseEdid(std::span<const std::uint8_t> block) {
    static constexpr std::array<std::uint8_t, 8> header{0x00, 0xff, 0xff, 0xff,
                                                        0xff, 0xff, 0xff, 0x00};
    if (block.size() < 128 || !std::equal(header.begin(), header.end(), block.begin()))
        return std::nullopt;
    EdidIdentity id;
    // The vendor is stored high byte first, the product and serial low byte first: product bytes
    // 0x34 0x12 give 0x1234.
    id.vendor = static_cast<std::uint16_t>(block[8] << 8 | block[9]);
    id.product = static_cast<std::uint16_t>(block[10] | block[11] << 8);
    id.serial = static_cast<std::uint32_t>(block[12]) | static_cast<std::uint32_t>(block[13]) << 8 |
                static_cast<std::uint32_t>(block[14]) << 16 |
                static_cast<std::uint32_t>(block[15]) << 24;
    // Four 18-byte descriptors; a display descriptor starts with three zero bytes and its tag.
    for (std::size_t offset = 54; offset + 18 <= 126; offset += 18) {
        const auto d = block.subspan(offset, 18);
        // Tag 0xfc marks the monitor name.
        if (d[0] != 0 || d[1] != 0 || d[2] != 0 || d[3] != 0xfc) continue;
        std::string text(reinterpret_cast<const char*>(d.data() + 5), 13);
        // A newline ends a short name; without one all 13 bytes are kept.
        text = text.substr(0, text.find('\n'));
        while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
            text.pop_back();
        id.name = text;
        break;
    }
    return id;
}

}  // namespace gridmoor::x11
