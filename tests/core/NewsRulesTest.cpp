// Which news entries show, and which feeds fail as a whole: links, expiry days, version bounds.
#include <gtest/gtest.h>

#include "core/News.h"

namespace gridmoor {
namespace {

const NewsHosts hosts{"example.org", "flathub.org"};

NewsItem entry(std::string id, std::string url = "https://example.org/news/1",
               std::string expires = "2026-06-30") {
    NewsItem item;
    item.id = std::move(id);
    item.title = "Title " + item.id;
    item.url = std::move(url);
    item.expires = std::move(expires);
    return item;
}

std::vector<std::string> ids(const std::vector<NewsItem>& items) {
    std::vector<std::string> out;
    for (const NewsItem& item : items)
        out.push_back(item.id);
    return out;
}

std::vector<std::string> shown(const std::vector<NewsItem>& items, std::string_view version = "1.2",
                               std::string_view today = "2026-03-31",
                               const std::set<std::string>& dismissed = {}) {
    return ids(NewsRules::visible(NewsFeed{items}, version, today, dismissed, hosts));
}

// The description of the error the feed fails with, or "" when it passes.
std::string failure(const std::vector<NewsItem>& items, const std::set<std::string>& dismissed = {},
                    const NewsRules::LinkParser& parses = nullptr) {
    try {
        NewsRules::visible(NewsFeed{items}, "1.2", "2026-03-31", dismissed, hosts, parses);
    } catch (const NewsError& error) {
        return error.description();
    }
    return "";
}

TEST(NewsRulesTest, AnEmptyFeedShowsNothing) {
    EXPECT_TRUE(shown({}).empty());
}

TEST(NewsRulesTest, LinksGoOnlyOverHttpsToTheTwoHostsAsWritten) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://example.org/news/1", true},
        {"https://flathub.org/apps/gridmoor", true},
        {"https://example.org", true},
        {"https://example.org?x=1", true},
        {"https://example.org#top", true},
        {"http://example.org/news/1", false},
        {"HTTPS://example.org/news/1", false},
        {"https://other.net/news/1", false},
        {"https://Example.org/news/1", false},
        {"https://example.org.evil.net/", false},
        {"https://example.org@evil.net/", false},
        {"https://user:pass@example.org/", false},
        {"https://evil.net\\@example.org/", false},
        {"https://example.org\\evil.net/", false},
        {"https://example.org:443/", false},
        {"https://example.org:/", false},
        {"https:///news/1", false},
        {"https://", false},
        {"https:example.org/news", false},
        {"//example.org/news", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NewsRules::linkAllowed(c.url, hosts), c.allowed) << c.url;
        EXPECT_EQ(failure({entry("a", c.url)}),
                  c.allowed ? "" : "item a links outside example.org and flathub.org")
            << c.url;
    }
}

TEST(NewsRulesTest, ExpiryMustBeFourTwoTwoDigits) {
    for (const char* bad : {"2025-1-05", "2025-01-5", "25-01-05", " 2025-01-05", "2025-01-05 ",
                            "2025/01/05", "2025-01-0x", ""}) {
        EXPECT_EQ(failure({entry("d", "https://example.org/", bad)}),
                  "item d has an expiry that is not YYYY-MM-DD")
            << bad;
    }
}

TEST(NewsRulesTest, AnEntryShowsUpToAndIncludingItsExpiryDay) {
    const std::vector<NewsItem> feed{entry("e", "https://example.org/", "2026-03-31")};
    EXPECT_EQ(shown(feed, "1.2", "2026-03-31"), (std::vector<std::string>{"e"}));
    EXPECT_TRUE(shown(feed, "1.2", "2026-04-01").empty());
}

TEST(NewsRulesTest, VersionBoundsAreOneToThreeNumbers) {
    for (const char* bad : {"1.2.3.4", "1.2a", "v1", "1.", ".1", "1..2", "", " 1"}) {
        NewsItem low = entry("v");
        low.min = bad;
        EXPECT_EQ(failure({low}), "item v has a min or max that is not a version") << bad;
        NewsItem high = entry("v");
        high.max = bad;
        EXPECT_EQ(failure({high}), "item v has a min or max that is not a version") << bad;
    }
}

TEST(NewsRulesTest, VersionBoundsChooseTheEntriesForThisVersion) {
    struct Case {
        const char* version;
        std::optional<std::string> min;
        std::optional<std::string> max;
        bool kept;
    };
    const Case cases[] = {
        {"1.2", "1.2.0", "1.2", true},        {"1.2", std::nullopt, "1.1.9", false},
        {"1.2", "1.3", std::nullopt, false},  {"missing", "1", std::nullopt, false},
        {"missing", std::nullopt, "1", true}, {"2.0.1", "2", std::nullopt, true},
    };
    for (const Case& c : cases) {
        NewsItem item = entry("v");
        item.min = c.min;
        item.max = c.max;
        EXPECT_EQ(shown({item}, c.version).size(), c.kept ? 1u : 0u) << c.version;
    }
}

TEST(NewsRulesTest, DismissedEntriesHideAndTheRestKeepFeedOrder) {
    const std::vector<NewsItem> feed{entry("c"), entry("a"), entry("b")};
    EXPECT_EQ(shown(feed), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(shown(feed, "1.2", "2026-03-31", {"a"}), (std::vector<std::string>{"c", "b"}));
}

TEST(NewsRulesTest, EveryEntryIsCheckedEvenOnesThatWouldNotShow) {
    const NewsItem good = entry("good");
    EXPECT_EQ(failure({good, entry("gone", "http://example.org/")}, {"gone"}),
              "item gone links outside example.org and flathub.org");
    EXPECT_EQ(failure({good, entry("old", "https://evil.net/", "2020-01-01")}),
              "item old links outside example.org and flathub.org");
    // Checks run link, then expiry, then versions, and the first faulty entry decides.
    NewsItem both = entry("both", "https://example.org/", "soon");
    both.min = "x";
    EXPECT_EQ(failure({good, both, entry("later", "http://example.org/")}),
              "item both has an expiry that is not YYYY-MM-DD");
}

TEST(NewsRulesTest, AtMostFiveEntriesShowTheFirstThatPassInFeedOrder) {
    std::vector<NewsItem> feed;
    for (int i = 0; i < 12; ++i)
        feed.push_back(entry(std::to_string(i)));
    feed[1].expires = "2020-01-01";
    EXPECT_EQ(shown(feed, "1.2", "2026-03-31", {"3"}),
              (std::vector<std::string>{"0", "2", "4", "5", "6"}));
    // Entries past the fifth shown are still checked.
    feed.push_back(entry("bad", "https://evil.net/"));
    EXPECT_EQ(failure(feed), "item bad links outside example.org and flathub.org");
}

TEST(NewsRulesTest, LongTitlesAreCutToEightyCharactersEndingInAnEllipsis) {
    const std::string eighty(80, 'a');
    const std::string umlauts = [] {
        std::string text;
        for (int i = 0; i < 100; ++i)
            text += "ü";
        return text;
    }();
    const std::pair<std::string, std::string> cases[] = {
        {"Short", "Short"},
        {"", ""},
        {eighty, eighty},
        {eighty + "b", std::string(79, 'a') + "…"},
        // Characters, not bytes: a two-byte character is one, and never cut in half.
        {umlauts, umlauts.substr(0, 79 * 2) + "…"},
        {std::string(78, 'a') + "  and on and on", std::string(78, 'a') + "…"},
    };
    for (const auto& [title, menu] : cases) {
        EXPECT_EQ(NewsRules::shortened(title), menu) << title;
        NewsItem item = entry("t");
        item.title = title;
        const auto visible = NewsRules::visible(NewsFeed{{item}}, "1.2", "2026-03-31", {}, hosts);
        ASSERT_EQ(visible.size(), 1u);
        EXPECT_EQ(visible[0].title, menu);
    }
}

TEST(NewsRulesTest, TheOpenersParserHasTheLastWordOnLinks) {
    const auto strict = [](const std::string& url) { return url.find(' ') == std::string::npos; };
    EXPECT_EQ(failure({entry("a", "https://example.org/a page")}, {}, strict),
              "item a links outside example.org and flathub.org");
    EXPECT_EQ(failure({entry("a", "https://example.org/a-page")}, {}, strict), "");
}

TEST(NewsRulesTest, CompareIsTheSharedVersionOrder) {
    EXPECT_EQ(NewsRules::compare("1.2", "1.2.0"), 0);
    EXPECT_EQ(NewsRules::compare("2.0.1", "2"), 1);
    EXPECT_EQ(NewsRules::compare("missing", "1"), -1);
}

}  // namespace
}  // namespace gridmoor
