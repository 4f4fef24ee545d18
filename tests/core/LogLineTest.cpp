// Log lines: outside text escaped, long lines cut in the middle, never past the limit.
#include "core/LogLine.h"

#include <gtest/gtest.h>

#include <string>

namespace gridmoor {
namespace {

TEST(LogLineTest, ControlCharactersAndBrokenUTF8AreShownEscaped) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {"Saved \"Work\": 3 windows", "Saved \"Work\": 3 windows"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {"name\0rest"s, "name\\x00rest"},  // a NUL no longer ends the line early
        {"bell\x07 esc\x1b[31m del\x7f", "bell\\x07 esc\\x1b[31m del\\x7f"},
        {"back\\slash", "back\\\\slash"},
        {"caf\xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x98\x80"},
        {"next line \xc2\x85 here", "next line \\u0085 here"},  // C1 control
        {"cut \xc3", "cut \\xc3"},                              // truncated sequence
        {"lone \x80 and \xff", "lone \\x80 and \\xff"},
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(LogLine::clean(in), out) << in;
}

TEST(LogLineTest, LongLinesKeepTheirStartAndEndWithinTheLimit) {
    const std::string name(64 * 1024, 'n');
    const std::string line = "Gridmoor: Saved \"" + name + "\": 3 windows";
    const std::string clean = LogLine::clean(line);
    EXPECT_LE(clean.size(), LogLine::maxBytes);
    EXPECT_TRUE(clean.starts_with("Gridmoor: Saved \"nnn"));
    EXPECT_TRUE(clean.ends_with("nnn\": 3 windows"));
    // What was kept and what the marker says was left out add up to the whole line.
    const std::string closing = " bytes left out) …";
    const auto open = clean.find("… (");
    const auto close = clean.find(closing);
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(close, std::string::npos);
    const std::size_t left = std::stoul(clean.substr(open + std::string("… (").size()));
    EXPECT_EQ(open + (clean.size() - close - closing.size()) + left, line.size());

    // A cut splits neither a character nor an escape, and escapes count towards the limit.
    for (const auto& [unit, shown] : {std::pair<std::string, std::string>{"\xc3\xa9", "\xc3\xa9"},
                                      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
                                      {"\x01", "\\x01"},
                                      {"\xc2\x85", "\\u0085"}}) {
        std::string many;
        while (many.size() < 5000)
            many += unit;
        const std::string cut = LogLine::clean(many);
        EXPECT_LE(cut.size(), LogLine::maxBytes);
        const auto at = cut.find("… (");
        const auto after = cut.find(closing) + closing.size();
        EXPECT_EQ(at % shown.size(), 0u) << shown;
        EXPECT_EQ((cut.size() - after) % shown.size(), 0u) << shown;
        EXPECT_EQ(cut.substr(0, shown.size()), shown);
    }
    EXPECT_EQ(LogLine::clean(std::string(LogLine::maxBytes, 'x')).size(), LogLine::maxBytes);
}

}  // namespace
}  // namespace gridmoor
