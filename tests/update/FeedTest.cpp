// The feed's rules without a network: the signature comes first, every field has one type, and
// the release offered is the newest one newer than the running version and any skipped one.
#include "update/Feed.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <functional>

#include "update/Releases.h"

namespace gridmoor::update {
namespace {

using testing::TestSigner;

// Tries readFeed and newest on bytes held in memory. The fixture keeps one well-formed release
// entry; tests edit it or a copy, wrap it with feedOf and pass it through read, which signs the
// very bytes it hands on, so a refusal there has to come from what the feed says. The signature
// cases call readFeed directly with a feed, signature and key that do not belong together. The
// newest cases need no signer and work on bare releases.
class FeedTest : public ::testing::Test {
  protected:
    QByteArray bytes = "the new executable";
    TestSigner signer;
    // Members are initialised in declaration order, so bytes and signer have to stay above this
    // line. The signature in the entry covers the file's bytes; the feed gets one of its own in
    // read.
    QJsonObject entry = test::releaseEntry("https://example.org", "0.2.0", bytes, signer);

    std::variant<std::vector<Release>, UpdateError> read(const QByteArray& feed) {
        return readFeed(feed, signer.signBase64(feed).toLatin1(), signer.publicKey());
    }
};

TEST_F(FeedTest, ASignedFeedGivesItsReleases) {
    // releaseEntry leaves the page out, so it is added here to be checked with the other fields.
    entry["page"] = "https://example.org/releases/0.2.0";
    const auto releases = read(test::feedOf({entry}));
    ASSERT_TRUE(std::holds_alternative<std::vector<Release>>(releases));
    const Release& r = std::get<std::vector<Release>>(releases).at(0);
    EXPECT_EQ(r.version, "0.2.0");
    EXPECT_EQ(r.build, "7");
    EXPECT_EQ(r.url, QUrl("https://example.org/files/0.2.0"));
    EXPECT_EQ(r.size, bytes.size());
    EXPECT_EQ(r.sha256, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    // The entry carries the signature as base64 and the digest as hex; the release has to hold
    // both decoded to raw bytes.
    EXPECT_EQ(r.signature, signer.sign(bytes));
    EXPECT_EQ(r.page, QUrl("https://example.org/releases/0.2.0"));
}

TEST_F(FeedTest, AFeedWhoseSignatureDoesNotMatchItsBytesIsRefusedBeforeItIsRead) {
    const QByteArray feed = test::feedOf({entry});
    const QByteArray signature = signer.signBase64(feed).toLatin1();
    TestSigner stranger;
    QByteArray tampered = feed;
    // The replacement changes the version, the notes and the url together and leaves valid JSON,
    // so nothing but the signature can give the change away.
    tampered.replace("0.2.0", "9.2.0");
    struct Case {
        const char* name;
        QByteArray feed;
        QByteArray signature;
        QByteArray key;
        UpdateError::Code code;
    };
    // Each of the first five rows spoils one part of a matching feed, signature and key. A missing
    // key has its own code, because the fault then lies with the build and not with the feed.
    const Case cases[] = {
        {"tampered feed", tampered, signature, signer.publicKey(), UpdateError::invalidFeed},
        {"no signature", feed, "", signer.publicKey(), UpdateError::invalidFeed},
        {"signature not base64", feed, "@@@", signer.publicKey(), UpdateError::invalidFeed},
        {"another signer", feed, stranger.signBase64(feed).toLatin1(), signer.publicKey(),
         UpdateError::invalidFeed},
        {"no key in this build", feed, signature, "", UpdateError::verification},
        // Not even a well-signed garbage feed is anything but an error.
        {"signed but not JSON", "<html>", signer.signBase64("<html>").toLatin1(),
         signer.publicKey(), UpdateError::invalidFeed},
    };
    for (const Case& c : cases) {
        const auto result = readFeed(c.feed, c.signature, c.key);
        ASSERT_TRUE(std::holds_alternative<UpdateError>(result)) << c.name;
        EXPECT_EQ(std::get<UpdateError>(result).code, c.code) << c.name;
    }
}

TEST_F(FeedTest, AnyFieldOfTheWrongShapeMakesTheWholeFeedAnError) {
    using Change = std::function<void(QJsonObject&)>;
    // Several values are nearly right, so that a single check has to catch them: "18" is the true
    // size of bytes but as text, 64 times z has the length of a SHA-256 in hex but not its digits,
    // and "AAAA" is valid base64 that decodes to three bytes.
    const std::pair<const char*, Change> cases[] = {
        {"version missing", [](QJsonObject& e) { e.remove("version"); }},
        {"version a number", [](QJsonObject& e) { e["version"] = 2; }},
        {"version empty", [](QJsonObject& e) { e["version"] = " "; }},
        {"notes not text", [](QJsonObject& e) { e["notes"] = QJsonArray{"a"}; }},
        {"url missing", [](QJsonObject& e) { e.remove("url"); }},
        {"url not a web address", [](QJsonObject& e) { e["url"] = "file:///etc/passwd"; }},
        {"page not a web address", [](QJsonObject& e) { e["page"] = "javascript:alert(1)"; }},
        {"size missing", [](QJsonObject& e) { e.remove("size"); }},
        {"size text", [](QJsonObject& e) { e["size"] = "18"; }},
        {"size negative", [](QJsonObject& e) { e["size"] = -18; }},
        {"size zero", [](QJsonObject& e) { e["size"] = 0; }},
        {"size fractional", [](QJsonObject& e) { e["size"] = 18.5; }},
        {"size beyond the cap", [](QJsonObject& e) { e["size"] = 1e12; }},
        {"sha256 short", [](QJsonObject& e) { e["sha256"] = "abcd"; }},
        {"sha256 not hex", [](QJsonObject& e) { e["sha256"] = QString(64, 'z'); }},
        {"signature not base64", [](QJsonObject& e) { e["signature"] = "not base64!"; }},
        {"signature too short", [](QJsonObject& e) { e["signature"] = "AAAA"; }},
    };
    for (const auto& [name, change] : cases) {
        // A fresh copy for each case keeps one fault from carrying over into the next.
        QJsonObject broken = entry;
        change(broken);
        // A sound 0.1.5 entry stands before the broken one. A reader that merely dropped bad
        // entries would return that release, and the case would fail.
        const auto result = read(test::feedOf(
            {test::releaseEntry("https://example.org", "0.1.5", bytes, signer), broken}));
        ASSERT_TRUE(std::holds_alternative<UpdateError>(result)) << name;
        EXPECT_EQ(std::get<UpdateError>(result).code, UpdateError::invalidFeed) << name;
    }
    // These are signed correctly but have the wrong outer shape: a list at the top, an object
    // where the list belongs, a number in place of an entry, and no versions at all.
    for (const QByteArray& document : {QByteArray("[]"), QByteArray(R"({"versions": {}})"),
                                       QByteArray(R"({"versions": [1]})"), QByteArray("{}")}) {
        EXPECT_TRUE(std::holds_alternative<UpdateError>(read(document))) << document.constData();
    }
}

TEST(NewestTest, TheNewestNewerReleaseUnlessItWasSkipped) {
    auto release = [](const char* version) {
        Release r;
        r.version = version;
        return r;
    };
    // The highest version is neither first nor last, so taking either end of the list fails. As
    // text "0.9.1" would sort above "0.10.0".
    const std::vector<Release> feed = {release("0.2.0"), release("0.10.0"), release("0.9.1"),
                                       release("0.1.0")};
    struct Case {
        const char* running;
        std::optional<QString> skipped;
        std::optional<QString> offered;
    };
    const Case cases[] = {
        {"0.1.0", std::nullopt, "0.10.0"},  // by number, not by text
        {"0.10.0", std::nullopt, std::nullopt},
        {"0.10", std::nullopt, std::nullopt},  // "0.10" is "0.10.0"
        {"1.0", std::nullopt, std::nullopt},
        {"0.1.0", "0.10.0", std::nullopt},  // an older release never stands in for a skipped one
        {"0.1.0", "0.9.1", "0.10.0"},       // something newer than the skipped one comes out
    };
    for (const Case& c : cases) {
        const auto offered = newest(feed, c.running, c.skipped);
        // The offered release is reduced to its version, so an empty result compares equal to an
        // expected nullopt.
        EXPECT_EQ(offered ? std::optional(offered->version) : std::nullopt, c.offered)
            << c.running << " skipping " << c.skipped.value_or("-").toStdString();
    }
    EXPECT_FALSE(newest({}, "0.1.0", std::nullopt));
}

}  // namespace
}  // namespace gridmoor::update
