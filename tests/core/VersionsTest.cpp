// The version order shared by news entries and update feeds.
#include "core/Versions.h"

#include <gtest/gtest.h>

namespace gridmoor {
namespace {

TEST(VersionsTest, ComparesDottedNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Absent, empty and unreadable parts count as 0, so "1.2a" equals "1.0", and a number too long
    // to hold ranks below 1 instead of being clamped to a maximum.
    const Case cases[] = {
        {"1.2", "1.2.0", 0}, {"2.0.1", "2", 1},      {"1.10", "1.9", 1},
        {"1..2", "1.2", 0},  {"missing", "0", 0},    {"missing", "1", -1},
        {"1.2a", "1.0", 0},  {"", "0.0", 0},         {"99999999999999999999", "1", -1},
        {"+3", "3", 0},      {"1.2.3", "1.2.4", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, while equal versions stay at 0.
        EXPECT_EQ(compareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

}  // namespace
}  // namespace gridmoor
