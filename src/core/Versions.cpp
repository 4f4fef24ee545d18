// Dotted version comparison.
#include "core/Versions.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

namespace gridmoor {
namespace {

// A piece reads as an integer only when it is one as a whole, with an optional sign; anything
// else (letters, overflow) counts as 0.
std::int64_t pieceValue(std::string_view piece) {
    if (piece.starts_with('+')) {
        piece.remove_prefix(1);
        if (piece.starts_with('+') || piece.starts_with('-')) return 0;
    }
    if (piece.empty()) return 0;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc() || end != piece.data() + piece.size()) return 0;
    return value;
}

std::vector<std::int64_t> pieces(std::string_view text) {
    std::vector<std::int64_t> values;
    while (true) {
        std::size_t dot = text.find('.');
        std::string_view piece = text.substr(0, dot);
        if (!piece.empty()) values.push_back(pieceValue(piece));
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return values;
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
    std::vector<std::int64_t> left = pieces(a);
    std::vector<std::int64_t> right = pieces(b);
    std::size_t length = std::max(left.size(), right.size());
    for (std::size_t i = 0; i < length; ++i) {
        std::int64_t x = i < left.size() ? left[i] : 0;
        std::int64_t y = i < right.size() ? right[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace gridmoor
