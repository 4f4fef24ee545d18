// Tests of pairing saved windows with live ones by title, then by reading position.
#include "core/WindowMatching.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CorePrinters.h"

namespace gridmoor {
namespace {

TEST(MatchWindows, TitlesFirstThenPosition) {
    const MatchResult got =
        matchWindows({{"A", 0}, {"B", 1}, {"", 2}}, {"B", "C", "A", "D"}, {1, 0, 3, 2});
    const MatchResult expected{{{0, 2}, {1, 0}, {2, 1}}, {}, {3}};
    EXPECT_EQ(got, expected);
}

TEST(MatchWindows, SameTitlesFollowReadingOrder) {
    const MatchResult got = matchWindows({{"Untitled", 0}, {"Untitled", 1}},
                                         {"Untitled", "Untitled", "Untitled"}, {2, 0, 1});
    EXPECT_EQ(got, (MatchResult{{{0, 2}, {1, 0}}, {}, {1}}));
}

TEST(MatchWindows, NothingOnOneSide) {
    EXPECT_EQ(matchWindows({{"x", 3}, {"y", 1}, {"z", 2}}, {}, {}),
              (MatchResult{{}, {1, 2, 0}, {}}));
    EXPECT_EQ(matchWindows({}, {"p", "q", "r"}, {2, 0, 1}), (MatchResult{{}, {}, {2, 0, 1}}));
    EXPECT_EQ(matchWindows({}, {}, {}), MatchResult{});
}

TEST(MatchWindows, TitlesMustBeByteForByteEqual) {
    // Canonically equivalent titles match only once the caller has normalised both to NFC.
    const std::vector<std::pair<std::string, std::string>> unequal = {
        {"Report", "report"},
        {"Report", "Report "},
        {"caf\u00e9", "cafe\u0301"},
        {"", ""},
    };
    for (const auto& [savedTitle, liveTitle] : unequal) {
        // A second live window first in reading order shows whether the pairing came from titles.
        const MatchResult got = matchWindows({{savedTitle, 0}}, {"other", liveTitle}, {0, 1});
        EXPECT_EQ(got, (MatchResult{{{0, 0}}, {}, {1}})) << savedTitle << " / " << liveTitle;
    }
    const MatchResult same = matchWindows({{"caf\u00e9", 0}}, {"other", "caf\u00e9"}, {0, 1});
    EXPECT_EQ(same, (MatchResult{{{0, 1}}, {}, {0}}));
}

TEST(MatchWindows, PositionPassFollowsSavedOrder) {
    // Unmatched saved windows with orders 5, 2, 9 (and a tie at 2) take the leftovers in turn.
    const MatchResult got =
        matchWindows({{"", 5}, {"", 2}, {"", 9}, {"", 2}}, {"p", "q", "r"}, {1, 2, 0});
    EXPECT_EQ(got, (MatchResult{{{1, 1}, {3, 2}, {0, 0}}, {2}, {}}));
}

TEST(MatchWindows, TitlePairsComeBeforePositionPairs) {
    const MatchResult got = matchWindows({{"", 0}, {"mail", 1}}, {"mail", "notes"}, {0, 1});
    EXPECT_EQ(got, (MatchResult{{{1, 0}, {0, 1}}, {}, {}}));
}

TEST(MatchWindows, MalformedLiveOrderIsTolerated) {
    // Out-of-range and repeated entries are skipped. Live 1 is never listed, so it is neither
    // paired (not even by its title) nor extra.
    const MatchResult got = matchWindows({{"b", 0}, {"", 1}, {"", 2}, {"", 3}},
                                         {"a", "b", "c", "d"}, {3, -1, 9, 3, 0, 2, 0});
    EXPECT_EQ(got, (MatchResult{{{0, 3}, {1, 0}, {2, 2}}, {3}, {}}));
}

}  // namespace
}  // namespace gridmoor
