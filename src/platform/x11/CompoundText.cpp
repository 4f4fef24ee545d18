// Decoding of the X11 text encodings that window titles come in, to UTF-8.
#include "platform/x11/CompoundText.h"

#include <cstdint>

namespace gridmoor::x11 {
namespace {

// Converts Latin-1 and compound text to UTF-8. The compound decoder passes over the input once,
// carrying the charsets of the left half (bytes below 0x80) and the right half, and whether it is
// inside a UTF-8 segment. Escape sequences mostly just change that state, while printable bytes
// are converted by the charset of their half or become a replacement character.
constexpr char esc = 0x1b;
constexpr unsigned char csi = 0x9b;
constexpr std::string_view replacement = "\xef\xbf\xbd";

// Latin-1 bytes equal their code points, so two output bytes are enough: 0xe9 becomes 0xc3 0xa9.
void appendLatin1(std::string& out, unsigned char byte) {
    if (byte < 0x80) {
        out += static_cast<char>(byte);
    } else {
        out += static_cast<char>(0xc0 | (byte >> 6));
        out += static_cast<char>(0x80 | (byte & 0x3f));
    }
}

// The charset a designation sequence selects for the left (GL) or right (GR) half.
enum class Charset { ascii, latin1Right, cyrillicRight, other };

// Stops at three bytes, which covers code points up to 0xffff; 0x2116, the largest `cyrillic`
// returns, becomes 0xe2 0x84 0x96.
void appendCodePoint(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

// ISO 8859-5, which xterm picks for Cyrillic titles instead of a UTF-8 segment.
std::uint32_t cyrillic(unsigned char byte) {
    // Four positions hold signs outside the Cyrillic block; the rest are a fixed shift, so 0xb0
    // gives 0x0410. The byte must be at least 0xa0, which the caller ensures by dropping controls
    // first.
    switch (byte) {
        case 0xa0:
            return 0x00a0;
        case 0xad:
            return 0x00ad;
        case 0xf0:
            return 0x2116;
        case 0xfd:
            return 0x00a7;
        default:
            return 0x0400 + (byte - 0xa0);
    }
}

}  // namespace

std::string latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes)
        appendLatin1(out, static_cast<unsigned char>(c));
    return out;
}

std::string compoundTextToUtf8(std::string_view in) {
    std::string out;
    Charset gl = Charset::ascii;
    Charset gr = Charset::latin1Right;
    bool inUtf8 = false;
    bool lastWasReplacement = false;
    auto replace = [&] {
        if (!lastWasReplacement) out += replacement;
        lastWasReplacement = true;
    };

    std::size_t i = 0;
    while (i < in.size()) {
        const auto byte = static_cast<unsigned char>(in[i]);
        if (inUtf8) {
            // Only this exact sequence ends the segment; everything else, other escapes included,
            // is copied as it stands.
            if (in.compare(i, 3, "\x1b%@") == 0) {
                inUtf8 = false;
                i += 3;
            } else {
                out += in[i++];
            }
            lastWasReplacement = false;
            continue;
        }
        if (byte == static_cast<unsigned char>(esc)) {
            // ESC, then intermediate bytes 0x20-0x2f, then one final byte 0x30-0x7e.
            std::size_t j = i + 1;
            while (j < in.size() && in[j] >= 0x20 && in[j] <= 0x2f)
                ++j;
            // An escape sequence cut off by the end of the input is dropped, and the text decoded
            // so far is returned.
            if (j >= in.size()) break;
            const std::string_view intermediates = in.substr(i + 1, j - i - 1);
            const char final = in[j];
            // Moves past the sequence before looking at it, so an unrecognized one vanishes
            // without leaving bytes in the title.
            i = j + 1;
            if (intermediates == "%" && final == 'G') {
                inUtf8 = true;
            } else if (intermediates == "(") {
                gl = final == 'B' ? Charset::ascii : Charset::other;
            } else if (intermediates == "-") {
                gr = final == 'A'   ? Charset::latin1Right
                     : final == 'L' ? Charset::cyrillicRight
                                    : Charset::other;
            } else if (intermediates == "%/" && i + 2 <= in.size()) {
                // An extended segment carries its own length in two 7-bit bytes; skip it.
                const std::size_t length =
                    static_cast<std::size_t>((in[i] & 0x7f) * 128 + (in[i + 1] & 0x7f));
                // Length bytes 0x80 0x85 mean 5, so 7 bytes are passed over. A length beyond the
                // input puts `i` past the end, which stops the loop.
                i += 2 + length;
                replace();
            } else if (!intermediates.empty() && intermediates[0] == '$') {
                // Multi-byte sets (CJK) take the left or right half until redesignated.
                if (intermediates.size() > 1 && intermediates[1] == ')')
                    gr = Charset::other;
                else
                    gl = Charset::other;
            }
            continue;
        }
        // Must come before the control test, which would drop this byte alone and leave the digit
        // and bracket in the text. Without a ']' the rest of the input is dropped.
        if (byte == csi) {
            // Direction changes: CSI, optional digit, ']'.
            std::size_t j = i + 1;
            while (j < in.size() && in[j] != ']')
                ++j;
            i = j + 1;
            continue;
        }
        ++i;
        const bool right = byte >= 0x80;
        // Masking the high bit catches 0x80-0x9f along with 0x00-0x1f.
        const bool control = (byte & 0x7f) < 0x20 || byte == 0x7f;
        if (control) {
            if (byte == '\n' || byte == '\t') out += static_cast<char>(byte);
            continue;
        }
        const Charset set = right ? gr : gl;
        if (set == Charset::other) {
            // Controls and escapes between such bytes don't end the run; only a decoded character
            // or a UTF-8 segment does.
            replace();
            continue;
        }
        if (set == Charset::cyrillicRight && right)
            appendCodePoint(out, cyrillic(byte));
        else
            appendLatin1(out, byte);
        lastWasReplacement = false;
    }
    return out;
}

}  // namespace gridmoor::x11
