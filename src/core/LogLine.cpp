// Escaping and cutting log lines.
#include "core/LogLine.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace gridmoor::LogLine {
namespace {

// The length of the well-formed UTF-8 sequence that starts `text` at `i`, or 0.
std::size_t sequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned int low = 0x80, high = 0xbf;  // the range of the first continuation byte
    if (lead < 0x80) return 1;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;  // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
    }
    return length;
}

std::string hex(const char* format, unsigned int value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// The line escaped, and in `boundaries` where each character or escape of it ends, so that a cut
// splits neither.
std::string escaped(std::string_view line, std::vector<std::size_t>& boundaries) {
    std::string out;
    out.reserve(line.size());
    boundaries.clear();
    boundaries.push_back(0);
    for (std::size_t i = 0; i < line.size(); boundaries.push_back(out.size())) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        const std::size_t length = sequenceLength(line, i);
        if (length == 0) {
            out += hex("\\x%02x", c);
            ++i;
            continue;
        }
        if (length == 2 && c == 0xc2 && static_cast<unsigned char>(line[i + 1]) < 0xa0) {
            out += hex("\\u%04x", static_cast<unsigned char>(line[i + 1]));  // C1 controls
        } else if (length > 1) {
            out.append(line.substr(i, length));
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7f) {
            out += hex("\\x%02x", c);
        } else {
            out += static_cast<char>(c);
        }
        i += length;
    }
    return out;
}

}  // namespace

std::string clean(std::string_view line) {
    std::vector<std::size_t> boundaries;
    std::string text = escaped(line, boundaries);
    if (text.size() <= maxBytes) return text;
    // The marker is sized for the longest count it can hold, so the line never exceeds the limit.
    const std::string opening = "… (", closing = " bytes left out) …";
    const std::size_t room =
        maxBytes - opening.size() - std::to_string(text.size()).size() - closing.size();
    const std::size_t headEnd =
        *(std::upper_bound(boundaries.begin(), boundaries.end(), room * 2 / 3) - 1);
    const std::size_t tailStart = *std::lower_bound(boundaries.begin(), boundaries.end(),
                                                    text.size() - (room - room * 2 / 3));
    const std::string marker = opening + std::to_string(tailStart - headEnd) + closing;
    return text.substr(0, headEnd) + marker + text.substr(tailStart);
}

}  // namespace gridmoor::LogLine
