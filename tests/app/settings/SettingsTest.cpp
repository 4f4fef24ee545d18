// The settings record, its file, its ranges and the store that keeps them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/base/ActionError.h"
#include "app/base/Paths.h"
#include "app/settings/SettingsStore.h"
#include "app/support/SimFixture.h"

namespace gridmoor {
namespace {

// Covers settings from JSON text to the stored file: decoding with defaults, type and range
// errors, number formatting, and the store's load, read and update. The plain tests go through
// `decode` and `decodeError` and touch no file. The store tests put bytes in settings.json, call
// `load()` and then look at both the state held in memory and the file. An update counts only if
// it passes the range check and is written; otherwise both stay as they were.
Settings decode(const char* json) {
    return Settings::fromJson(QJsonDocument::fromJson(json).object());
}

// Turns the outcome into text for table-driven cases: the exception's message, or an empty string
// when decoding succeeds.
std::string decodeError(const char* json) {
    try {
        decode(json);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// A null counts as missing, so zoomFraction keeps its default, and the unknown member "colour" is
// passed over without an error.
TEST(SettingsDecodeTest, MissingAndNullMembersKeepDefaults) {
    const Settings s = decode(R"({"gap": 10, "zoomFraction": null, "colour": "red"})");
    Settings expected;
    expected.gap = 10.0;
    EXPECT_EQ(s, expected);
    EXPECT_EQ(s.hotkeys.size(), 8u);
    EXPECT_EQ(s.hotkeys.at("fit"), "ctrl+opt+cmd+f");
}

// Maps are not merged with the defaults: an empty "hotkeys" object leaves no hotkeys at all
// instead of the usual eight. A group's list keeps the order written, "b.two" before "a.one".
TEST(SettingsDecodeTest, PresentMapsReplaceDefaultsWhole) {
    const Settings s = decode(
        R"({"hotkeys": {}, "groups": {"Dev": ["b.two", "a.one"]}, "defaults": {"x|k": "Work"}})");
    EXPECT_TRUE(s.hotkeys.empty());
    EXPECT_EQ(s.groups.at("Dev"), (std::vector<std::string>{"b.two", "a.one"}));
    EXPECT_EQ(s.defaults.at("x|k"), "Work");
}

TEST(SettingsDecodeTest, WrongTypesAndRangesFail) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {R"({"gap": "10"})", "the member \"gap\" is not a number"},
        {R"({"actOnGroup": 1})", "the member \"actOnGroup\" is not true or false"},
        {R"({"hotkeys": {"fit": 3}})", "the member \"hotkeys\" is not an object of texts"},
        {R"({"groups": {"Dev": "a.one"}})",
         "the member \"groups\" is not an object of lists of texts"},
        {R"({"zoomFraction": 0.99})", "zoomFraction is 0.99, allowed 0.6 to 0.98"},
        {R"({"gap": 40, "zoomSeconds": 5})", "gap is 40.0, allowed 0.0 to 30.0"},
        {R"({"cascadeSize": 0.2})", "cascadeSize is 0.2, allowed 0.3 to 0.9"},
    };
    // Messages are compared whole, so the input with both gap and zoomSeconds must yield the text
    // about gap alone.
    for (const auto& [json, message] : cases)
        EXPECT_EQ(decodeError(json), message) << json;
}

// A gap of exactly 30.0 is the top of its 0.0 to 30.0 range and must pass.
TEST(SettingsDecodeTest, BoundsAreInclusive) {
    EXPECT_EQ(decodeError(R"({"gap": 30.0, "restoreDelaySeconds": 0.5, "nextWindowSeconds": 6})"),
              "");
}

// The text is the shortest that reads back as the same double, which is why 0.1 + 0.2 keeps all
// its digits, and a whole number gains ".0", so 6 becomes "6.0".
TEST(SettingsRangesTest, NumbersAreShortestWithAFraction) {
    const std::vector<std::pair<double, std::string>> cases = {
        {6, "6.0"},
        {0.92, "0.92"},
        {0.25, "0.25"},
        {40, "40.0"},
        {-3, "-3.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        // Positional digits, never an exponent.
        {1e5, "100000.0"},
        {1e-4, "0.0001"},
        {1e21, "1000000000000000000000.0"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(SettingsRanges::formatNumber(value), text);
}

TEST(SettingsTableTest, DefaultsAreInRangeAndSurviveTheFile) {
    const Settings defaults;
    EXPECT_NO_THROW(SettingsRanges::check(defaults));
    EXPECT_EQ(SettingsRanges::all().size(), 6u);
    const QJsonObject json = defaults.toJson();
    // The object's size is held against the table's, so a table entry that `toJson` leaves out
    // shows up even if its default would hide the loss in the round trip below.
    EXPECT_EQ(json.size(), static_cast<qsizetype>(SettingsTable::all().size()));
    EXPECT_EQ(Settings::fromJson(json), defaults);
}

class SettingsStoreTest : public test::SimFixture {
  protected:
    QJsonObject fileObject() const {
        return QJsonDocument::fromJson(readData("settings.json")).object();
    }
    // `current()` holds either settings or a LoadError; `get_if` gives null for the former, which
    // becomes an empty string here.
    std::string loadError() const {
        const auto* e = std::get_if<SettingsStore::LoadError>(&SettingsStore::current());
        return e ? e->text : "";
    }
};

TEST_F(SettingsStoreTest, FirstLoadWritesEveryDefaultInSortedOrder) {
    SettingsStore::load();
    EXPECT_EQ(SettingsStore::read(), Settings{});
    const QByteArray bytes = readData("settings.json");
    const QStringList expectedOrder = {"actOnGroup",
                                       "cascadeSize",
                                       "defaults",
                                       "gap",
                                       "groups",
                                       "hotkeys",
                                       "nextWindowSeconds",
                                       "restoreDelaySeconds",
                                       "restoreOnAppLaunch",
                                       "restoreOnDisplayChange",
                                       "zoomFraction",
                                       "zoomSeconds"};
    // Starting at -1 lets a key sit at any offset, while a key that is absent also gives -1 from
    // `indexOf` and fails the strict comparison. Each found offset then becomes the lower limit
    // for the next key.
    qsizetype last = -1;
    for (const QString& key : expectedOrder) {
        // The quotes are part of the search, so a key cannot match inside a longer word.
        const qsizetype at = bytes.indexOf(("\"" + key + "\"").toUtf8());
        ASSERT_GT(at, last) << key.toStdString();
        last = at;
    }
    EXPECT_TRUE(bytes.contains('\n'));  // pretty-printed
}

TEST_F(SettingsStoreTest, ABrokenFileIsKeptAsTheErrorAndNeverOverwritten) {
    const QByteArray broken = "{\"gap\": 10,";
    writeData("settings.json", broken);
    SettingsStore::load();
    const std::string error = loadError();
    ASSERT_FALSE(error.empty());
    try {
        SettingsStore::read();
        // Reached only if `read()` did not throw; without it a missing exception would pass
        // unnoticed.
        FAIL();
    } catch (const ActionError& e) {
        EXPECT_EQ(e.message(), "settings.json: " + error);
    }
    // The update is refused although 8 is a valid gap: with no settings loaded there is nothing to
    // change, and writing would replace the user's broken text.
    EXPECT_THROW(SettingsStore::update([](Settings& s) { s.gap = 8; }), ActionError);
    EXPECT_EQ(readData("settings.json"), broken);
}

// Valid JSON with a value out of range is treated like a broken file: the error is kept and the
// file stays untouched.
TEST_F(SettingsStoreTest, ARangeErrorOnLoadNamesTheField) {
    writeData("settings.json", R"({"gap": 40})");
    SettingsStore::load();
    EXPECT_EQ(loadError(), "gap is 40.0, allowed 0.0 to 30.0");
    EXPECT_EQ(readData("settings.json"), R"({"gap": 40})");
}

TEST_F(SettingsStoreTest, AnUpdateOutOfRangeChangesNothing) {
    SettingsStore::load();
    const QByteArray before = readData("settings.json");
    try {
        SettingsStore::update([](Settings& s) { s.cascadeSize = 0.2; });
        FAIL();
    } catch (const ActionError& e) {
        EXPECT_EQ(e.message(), "cascadeSize is 0.2, allowed 0.3 to 0.9");
    }
    // 0.6 is the default from the first load, so the lambda's 0.2 never reached the settings in
    // force.
    EXPECT_EQ(SettingsStore::read().cascadeSize, 0.6);
    EXPECT_EQ(readData("settings.json"), before);
}

TEST_F(SettingsStoreTest, AnUpdateRewritesAllMembersAndDropsUnknownOnes) {
    writeData("settings.json", R"({"gap": 10, "colour": "red"})");
    SettingsStore::load();
    SettingsStore::update([](Settings& s) { s.groups["Dev"] = {"a.one"}; });
    const QJsonObject file = fileObject();
    // The file given had two members; after the update it holds the full twelve, with gap still 10
    // and the defaults filled in.
    EXPECT_EQ(file.size(), 12);
    EXPECT_FALSE(file.contains("colour"));
    EXPECT_EQ(file["gap"].toDouble(), 10.0);
    EXPECT_EQ(SettingsStore::read().groups.at("Dev"), std::vector<std::string>{"a.one"});
}

TEST_F(SettingsStoreTest, AnUnwritableFolderBecomesTheLoadError) {
    // The data folder's parent is a plain file, so the folder cannot be made.
    const QString blocker = home->path() + "/blocked";
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Set before `load()`, because that call has to look for the data folder under the blocked
    // path.
    qputenv("XDG_DATA_HOME", blocker.toUtf8());
    SettingsStore::load();
    EXPECT_NE(loadError(), "");
    EXPECT_THROW(SettingsStore::read(), ActionError);
}

TEST_F(SettingsStoreTest, AFailedWriteLeavesTheSettingsInForce) {
    SettingsStore::load();
    // The first load created the folder and wrote the file, so the folder must go before a plain
    // file can take its name.
    QDir(Paths::dataDir()).removeRecursively();
    QFile blocker(Paths::dataDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    blocker.close();
    EXPECT_THROW(SettingsStore::update([](Settings& s) { s.gap = 12; }), FileError);
    // The old default of 6.0 remains: the new value takes effect only once it has been written.
    EXPECT_EQ(SettingsStore::read().gap, 6.0);
}

}  // namespace
}  // namespace gridmoor
