// Tests of combination identity and the clash rule.
#include "core/HotkeyClash.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace gridmoor {
namespace {

using Items = std::vector<std::pair<std::string, ComboID>>;
using Clashes = std::map<std::string, std::string>;

const ComboID kC{3, 0x1900};
const ComboID kD{2, 0x1900};

TEST(HotkeyClashes, LaterUsersPointToTheFirst) {
    EXPECT_EQ(hotkeyClashes({{"fit", kC}, {"next", kD}, {"arrangement:x", kC}}),
              (Clashes{{"arrangement:x", "fit"}}));
    EXPECT_EQ(hotkeyClashes({{"a", kC}, {"b", kC}, {"c", kC}, {"d", kD}, {"e", kD}}),
              (Clashes{{"b", "a"}, {"c", "a"}, {"e", "d"}}));
    EXPECT_TRUE(hotkeyClashes({}).empty());
}

TEST(HotkeyClashes, KeyAndModifiersBothMatter) {
    const Items items = {{"a", {3, 0x1900}}, {"b", {3, 0x1800}}, {"c", {4, 0x1900}}};
    EXPECT_TRUE(hotkeyClashes(items).empty());
}

TEST(HotkeyClashes, RepeatedNameKeepsItsLaterEntry) {
    EXPECT_EQ(hotkeyClashes({{"a", kC}, {"b", kD}, {"x", kC}, {"x", kD}}), (Clashes{{"x", "b"}}));
    // A name repeated on its own combination clashes with itself.
    EXPECT_EQ(hotkeyClashes({{"a", kC}, {"a", kC}}), (Clashes{{"a", "a"}}));
}

TEST(ComboIDHash, BothFieldsFeedIt) {
    const std::hash<ComboID> hash;
    EXPECT_EQ(hash({3, 0x100}), hash({3, 0x100}));
    EXPECT_NE(hash({3, 0x100}), hash({4, 0x100}));
    EXPECT_NE(hash({3, 0x100}), hash({3, 0x200}));
    EXPECT_NE(hash({1, 2}), hash({2, 1}));
    const std::unordered_set<ComboID> set = {{3, 0x100}, {3, 0x100}, {0x100, 3}};
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace gridmoor
