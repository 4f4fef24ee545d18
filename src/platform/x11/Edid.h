// The display identity in a monitor's EDID block.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace gridmoor::x11 {

struct EdidIdentity {
    std::uint16_t vendor = 0;   // the packed three-letter manufacturer id, bytes 8-9
    std::uint16_t product = 0;  // the product code, bytes 10-11
    std::uint32_t serial = 0;   // the serial number, bytes 12-15
    std::string name;           // the monitor name descriptor (0xFC), trimmed; may be empty
};

// Nothing when the block is shorter than 128 bytes or lacks the EDID header.
std::optional<EdidIdentity> parseEdid(std::span<const std::uint8_t> block);

}  // namespace gridmoor::x11
