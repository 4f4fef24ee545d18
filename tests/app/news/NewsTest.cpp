// The news feed against a loopback server: entries shown, every kind of failure, dismissal for
// good, the menu's rows and the links the desktop would open.
#include "app/news/News.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/menu/StatusMenu.h"
#include "app/support/PhoneHomeFixture.h"

namespace gridmoor {
namespace {

using testing::HttpServer;

// The fixture's clock reads 2025-03-01.
const QByteArray twoEntries = R"({"items":[
    {"id":"a","title":"Version 2 is out","url":"https://127.0.0.1/news/2","expires":"2025-03-01"},
    {"id":"old","title":"Old","url":"https://flathub.org/old","expires":"2025-02-28"},
    {"id":"b","title":"On Flathub","url":"https://flathub.org/apps/gridmoor","expires":"2026-01-01",
     "min":"0.1","extra":true}]})";

// Keeps the order of the list, so one comparison checks both which entries remain and how they are
// sorted.
std::vector<std::string> ids(const std::vector<NewsItem>& items) {
    std::vector<std::string> out;
    for (const NewsItem& item : items)
        out.push_back(item.id);
    return out;
}

// Each test sets the answer the loopback server gives next in newsAnswer, then calls fetch() and
// reads the outcome from News at once.
class NewsTest : public test::PhoneHomeFixture {
  protected:
    void fetch() {
        exchange([] { News::fetch(); });
    }
};

// Starts from a 404 so that there is an error to clear. Of the three entries only "old" is
// dropped: it expired on 2025-02-28, the day before the clock's date, while "a" expires on
// 2025-03-01 itself and still shows. The expiry day therefore counts as valid.
TEST_F(NewsTest, AServedFeedBecomesTheEntriesAndClearsTheError) {
    newsAnswer = HttpServer::answer(404, "");
    fetch();
    ASSERT_TRUE(News::lastError());

    newsAnswer = HttpServer::answer(200, twoEntries);
    fetch();
    EXPECT_EQ(ids(News::items()), (std::vector<std::string>{"a", "b"}));
    // The optional "min" is kept as text, and the unknown "extra" beside it is passed over without
    // failing the feed.
    EXPECT_EQ(News::items()[1].min, "0.1");
    EXPECT_FALSE(News::lastError());
    const HttpServer::Request& request = server.requests().back();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/news/gridmoor.json");

    // An empty list is a good answer: it removes the entries without leaving an error, unlike a
    // feed with no "items" at all.
    newsAnswer = HttpServer::answer(200, R"({"items":[]})");
    fetch();
    EXPECT_TRUE(News::items().empty());
    EXPECT_FALSE(News::lastError());
}

// A failure must not leave stale entries behind, and its one line must reach both lastError() and
// the log.
TEST_F(NewsTest, EveryFailureEmptiesTheListAndBecomesOneLine) {
    struct Case {
        const char* name;
        HttpServer::Response answer;
        std::string line;
    };
    const auto body = [](const QByteArray& text) { return HttpServer::answer(200, text); };
    // If the redirect were followed it would end at this closed port, and the line would tell of a
    // failed connection instead of a redirect that was not followed.
    const quint16 elsewhere = HttpServer::closedPort();
    const Case cases[] = {
        {"not found", HttpServer::answer(404, "nothing here"), "News: 127.0.0.1 answered 404"},
        {"no body", HttpServer::answer(200, ""), "News: 127.0.0.1 answered 200"},
        {"endless", HttpServer::misbehave(HttpServer::Behaviour::endless),
         "News: the answer is larger than 262144 bytes"},
        {"oversized", body(R"({"items":[],"pad":")" + QByteArray(300 * 1024, 'x') + "\"}"),
         "News: the answer is larger than 262144 bytes"},
        {"not JSON", body("<html>"),
         "News: the feed is not valid JSON (illegal value at offset 1)"},
        {"no items", body(R"({"entries":[]})"), "News: the feed has no \"items\" list"},
        {"items not a list", body(R"({"items":{}})"), "News: the feed has no \"items\" list"},
        {"entry not an object", body(R"({"items":[3]})"),
         "News: entry 1 of the feed is not an object"},
        {"missing key", body(R"({"items":[{"id":"a","title":"t","expires":"2025-03-01"}]})"),
         "News: entry 1 of the feed has no text \"url\""},
        {"wrong type",
         body(R"({"items":[{"id":"a","title":"t","url":"https://127.0.0.1/","expires":"2025-03-01",
                "min":1}]})"),
         "News: entry 1 of the feed has no text \"min\""},
        {"one bad entry",
         body(R"({"items":[{"id":"a","title":"t","url":"https://127.0.0.1/","expires":"2025-03-01"},
                {"id":"b","title":"t","url":"https://127.0.0.1/","expires":"2025-1-05"}]})"),
         "News: item b has an expiry that is not YYYY-MM-DD"},
        {"redirect elsewhere",
         HttpServer::redirect(
             302, "http://127.0.0.1:" + QByteArray::number(elsewhere) + "/news/gridmoor.json"),
         "News: the server redirected to http://127.0.0.1:" + std::to_string(elsewhere) +
             "/news/gridmoor.json, another site, which is not followed"},
        {"link elsewhere",
         body(
             R"({"items":[{"id":"x","title":"t","url":"https://127.0.0.1:8080/","expires":"2025-03-01"}]})"),
         "News: item x links outside 127.0.0.1 and flathub.org"},
    };
    for (const Case& c : cases) {
        // Two good entries are loaded before each case, so an empty list afterwards shows that the
        // failure removed them and not that none were there.
        newsAnswer = HttpServer::answer(200, twoEntries);
        fetch();
        ASSERT_EQ(News::items().size(), 2u) << c.name;
        newsAnswer = c.answer;
        fetch();
        EXPECT_TRUE(News::items().empty()) << c.name;
        EXPECT_EQ(News::lastError(), c.line) << c.name;
        // The newest log line is the same text behind the program's name, so nothing else may be
        // logged after it.
        EXPECT_EQ(desk.logLines().back(), "Gridmoor: " + c.line) << c.name;
        // Failed is over: an endless feed is no longer read once it is too large.
        EXPECT_TRUE(testing::pumpUntil([&] { return server.openConnections() == 0; },
                                       std::chrono::seconds(5)))
            << c.name;
    }
}

TEST_F(NewsTest, TheMenuShowsAtMostFiveEntriesWithTitlesOfAtMostEightyCharacters) {
    // A feed of 2,000 entries, 167 KB, once made a menu row for each.
    QByteArray feed = R"({"items":[)";
    // Only entry 1 gets a long title, 200 characters, so cut and uncut titles can be compared in
    // one menu. The comma goes before every entry but the first, as JSON allows none at the end.
    for (int i = 0; i < 2000; ++i) {
        const QByteArray title = i == 1 ? QByteArray(200, 'w') : "Entry " + QByteArray::number(i);
        if (i > 0) feed += ",";
        feed += R"({"id":"e)" + QByteArray::number(i) + R"(","title":")" + title +
                R"(","url":"https://flathub.org/e","expires":"2026-01-01"})";
    }
    feed += "]}";
    ASSERT_GT(feed.size(), 100'000);
    Preferences::setShareUsage(true);
    newsAnswer = HttpServer::answer(200, feed);
    fetch();
    // The list itself already stops at five, in feed order, so the menu has no further entries to
    // leave out.
    ASSERT_EQ(ids(News::items()), (std::vector<std::string>{"e0", "e1", "e2", "e3", "e4"}));
    // 79 letters and the ellipsis make exactly 80 characters. In the menu a short title gains an
    // ellipsis, "Entry 0" becoming "Entry 0…", but a cut title already ends in one and gets no
    // second.
    EXPECT_EQ(News::items()[1].title, std::string(79, 'w') + "…");
    const std::vector<MenuRow> rows = StatusMenu::rows();
    // Five entries and the separator after them, at index 5, are the least the menu can hold here.
    ASSERT_GE(rows.size(), 6u);
    EXPECT_EQ(rows[0].title, "Entry 0…");
    EXPECT_EQ(rows[1].title, std::string(79, 'w') + "…");
    EXPECT_EQ(rows[4].title, "Entry 4…");
    EXPECT_EQ(rows[5].kind, MenuRow::Kind::separator);
}

// The request goes to a closed port and not to the fixture's server, so the test waits for the
// error itself instead of for an exchange.
TEST_F(NewsTest, ARefusedConnectionIsAFailureToo) {
    Preferences::setSite("http://127.0.0.1:" + std::to_string(HttpServer::closedPort()));
    News::fetch();
    ASSERT_TRUE(testing::pumpUntil([&] { return News::lastError().has_value(); }));
    EXPECT_TRUE(News::lastError()->starts_with("News: ")) << *News::lastError();
    // "News: " is six characters long, so a greater size means that a reason follows. Its wording
    // is left open.
    EXPECT_GT(News::lastError()->size(), 6u);
}

TEST_F(NewsTest, OpeningDismissesForGoodAndOpensThePage) {
    newsAnswer = HttpServer::answer(200, twoEntries);
    fetch();
    // A copy, because open() takes this entry off the list.
    const NewsItem first = News::items()[0];
    News::open(first);
    EXPECT_EQ(ids(News::items()), (std::vector<std::string>{"b"}));
    EXPECT_EQ(desk.openedURLs(), (std::vector<std::string>{"https://127.0.0.1/news/2"}));
    // The id goes into the preferences, which is what lets the dismissal outlast the next fetch.
    EXPECT_EQ(Preferences::newsDismissed(), (std::set<std::string>{"a"}));

    // The feed still lists it; it stays away, and a second dismissal keeps the first.
    fetch();
    EXPECT_EQ(ids(News::items()), (std::vector<std::string>{"b"}));
    News::open(News::items()[0]);
    EXPECT_EQ(Preferences::newsDismissed(), (std::set<std::string>{"a", "b"}));
    fetch();
    EXPECT_TRUE(News::items().empty());
}

// Two entries put the separator at index 2. Running the second row opens its page and dismisses
// it, so the menu built next has one entry and the separator at index 1.
TEST_F(NewsTest, TheMenuShowsEntriesFirstAndOpensThem) {
    Preferences::setShareUsage(true);
    newsAnswer = HttpServer::answer(200, twoEntries);
    fetch();
    std::vector<MenuRow> rows = StatusMenu::rows();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0].title, "Version 2 is out…");
    EXPECT_EQ(rows[1].title, "On Flathub…");
    EXPECT_EQ(rows[2].kind, MenuRow::Kind::separator);
    rows[1].run();
    EXPECT_EQ(desk.openedURLs(), (std::vector<std::string>{"https://flathub.org/apps/gridmoor"}));
    EXPECT_EQ(StatusMenu::rows()[1].kind, MenuRow::Kind::separator);
}

// An empty site turns the feed off and is no failure. The count of requests in flight is read
// right after the call, which shows that none was begun, not merely that none has arrived yet.
TEST_F(NewsTest, WithoutASiteNothingIsFetched) {
    Preferences::setSite("");
    News::fetch();
    EXPECT_EQ(net::inFlight(), 0);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(News::items().empty());
    EXPECT_FALSE(News::lastError());
}

// The reset comes before the answer can be handled. That answer holds two valid entries, so the
// list stays empty only if the late answer is ignored.
TEST_F(NewsTest, AResetForgetsAFetchStillInFlight) {
    newsAnswer = HttpServer::answer(200, twoEntries);
    exchange([] {
        News::fetch();
        News::reset();
    });
    EXPECT_TRUE(News::items().empty());
}

// This check concerns only the form of a link: example.org passes here although the feed check
// accepts just the site's own host and flathub.org.
TEST(NewsLinkTest, TheDesktopMustReadTheLinkAsWritten) {
    struct Case {
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.org/news?id=1#top", true},
        {"https://flathub.org/apps/gridmoor", true},
        {"https://user@example.org/", false},
        {"https://example.org\\@evil.net/", false},
        {"https://example.org:443/", false},
        {"https://Example.org/", false},
        {"https:///path", false},
        {"http://example.org/", false},
        {"https://example.org/a page", false},
        {"https://exa mple.org/", false},
        {"https://example.org/%zz", false},
        {"https://xn--80ak6aa92e.com/", true},
        {"https://пример.com/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(News::opensAsWritten(c.url), c.opens) << c.url;
}

}  // namespace
}  // namespace gridmoor
