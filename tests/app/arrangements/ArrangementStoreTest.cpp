// The arrangements file, the store, and the settings entries that follow renamed arrangements.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/arrangements/ArrangementStore.h"
#include "app/base/ActionError.h"
#include "app/base/JSONFile.h"
#include "app/base/Paths.h"
#include "app/edits/ArrangementKeys.h"
#include "app/hotkeys/HotKeyBindings.h"
#include "app/settings/SettingsStore.h"
#include "app/support/SimFixture.h"

namespace gridmoor {
namespace {

// Gives the store a known file text in the test's data folder, loads it, and judges the result by
// the list in force, the load error or the bytes on disk. The store's functions are static and
// share one state, so text put in the file counts only once load() has run again. Later tests
// change both the store and the settings, since defaults and hotkeys refer to arrangements by
// name. The text below is also the base for the malformed cases, which swap exact substrings of
// it, so its spelling and spacing matter.
const char* oneArrangement = R"([{
  "appName": "Editor", "bundleId": "org.example.Editor", "displayKey": "K1",
  "displayLabel": "Main", "name": "Work", "updated": "2025-03-01T09:30:00Z",
  "windows": [
    {"title": "a", "order": 0, "frame": [[-1440, 25], [1440, 875]]},
    {"title": "b", "order": 1, "frame": [[0, 0], [10, 20]], "app": null},
    {"title": "c", "order": 2, "frame": [[5, 5], [10, 20]], "app": "org.example.Viewer"}
  ]}])";

// Adds builders and readers to the simulated environment. The readers turn store state into plain
// strings, so that a failed comparison prints something legible.
class ArrangementStoreTest : public test::SimFixture {
  protected:
    // Scope, display key and name together are the identity that upsert and remove match on, so
    // two calls with the same arguments stand for the same arrangement. The single window has a
    // frame within the accepted limits, which lets a written list be loaded again.
    static Arrangement make(std::string name, std::string scope = "org.example.Editor",
                            std::string display = "K1") {
        Arrangement a;
        a.name = std::move(name);
        a.bundleId = std::move(scope);
        a.appName = "Editor";
        a.displayKey = std::move(display);
        a.displayLabel = "Main";
        a.windows = {SavedWindow{"w", 0, Rect{1, 2, 3, 4}, std::nullopt}};
        return a;
    }
    // Keeps the store's order, which the upsert test depends on. The scope is left out, so two
    // applications with the same name and display key would look alike here.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& a : ArrangementStore::list())
            out.push_back(a.name + "@" + a.displayKey);
        return out;
    }
    // loaded() holds one of several alternatives, and get_if gives null unless it is the error. An
    // empty string therefore stands for a load that did not fail.
    std::string loadError() const {
        const auto* e = std::get_if<ArrangementStore::LoadError>(&ArrangementStore::loaded());
        return e ? e->text : "";
    }
};

TEST_F(ArrangementStoreTest, LoadsTheFileFormat) {
    writeData("arrangements.json", oneArrangement);
    ArrangementStore::load();
    ASSERT_EQ(loadError(), "");
    const auto& list = ArrangementStore::list();
    ASSERT_EQ(list.size(), 1u);
    const Arrangement& a = list[0];
    EXPECT_EQ(a.name, "Work");
    // Comparing the formatted date checks the parsed instant and the formatter together, at whole
    // seconds in UTC.
    EXPECT_EQ(IsoDate::format(a.updated), "2025-03-01T09:30:00Z");
    ASSERT_EQ(a.windows.size(), 3u);
    // The file's pair of pairs is position, then size: [[-1440, 25], [1440, 875]] becomes x -1440,
    // y 25, width 1440, height 875. A negative position is valid.
    EXPECT_EQ(a.windows[0].frame, (Rect{-1440, 25, 1440, 875}));
    // An explicit null reads the same as a missing key.
    EXPECT_EQ(a.windows[1].app, std::nullopt);
    EXPECT_EQ(a.windows[2].app, "org.example.Viewer");
}

TEST_F(ArrangementStoreTest, WritesSortedMembersAndLeavesOutAbsentApps) {
    writeData("arrangements.json", oneArrangement);
    ArrangementStore::load();
    // Writes back just what was loaded, so any difference in the file comes from the writer.
    ArrangementStore::write(ArrangementStore::list());
    const QByteArray bytes = readData("arrangements.json");
    const QJsonArray windows =
        QJsonDocument::fromJson(bytes).array()[0].toObject()["windows"].toArray();
    EXPECT_FALSE(windows[0].toObject().contains("app"));
    // This window came in with "app": null and goes out without the key, so the two spellings of
    // "no application" become one after a save.
    EXPECT_FALSE(windows[1].toObject().contains("app"));
    EXPECT_EQ(windows[2].toObject()["app"].toString(), "org.example.Viewer");
    // Positions are compared in the raw bytes because a parsed QJsonObject sorts its keys itself
    // and would hide the order in the file. The quotes belong to the search text: they keep "name"
    // from matching inside a longer key.
    EXPECT_LT(bytes.indexOf("\"appName\""), bytes.indexOf("\"bundleId\""));
    EXPECT_LT(bytes.indexOf("\"name\""), bytes.indexOf("\"updated\""));
    EXPECT_TRUE(bytes.contains("\"updated\": \"2025-03-01T09:30:00Z\""));
}

TEST_F(ArrangementStoreTest, AnyMalformedPartFailsTheWholeFile) {
    // An empty second member means that the date must load; "fails" is only a marker and is not
    // compared with the error text. The offset form is accepted, as 10:30 at +01:00 is the same
    // instant as 09:30Z, while fractions, missing seconds, a space for the T and 30 February are
    // refused.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2025-03-01T09:30:00Z", ""},      {"2025-03-01T09:30:00.5Z", "fails"},
        {"2025-03-01T09:30Z", "fails"},    {"2025-03-01 09:30:00Z", "fails"},
        {"2025-02-30T09:30:00Z", "fails"}, {"2025-03-01T10:30:00+01:00", ""},
    };
    for (const auto& [date, outcome] : cases) {
        // Starts from a fresh copy in each round, so one case's change does not carry over into
        // the next.
        QByteArray text(oneArrangement);
        text.replace("2025-03-01T09:30:00Z", QByteArray::fromStdString(date));
        writeData("arrangements.json", text);
        ArrangementStore::load();
        EXPECT_EQ(loadError().empty(), outcome.empty()) << date;
    }
    const std::vector<std::pair<const char*, const char*>> breakages = {
        {R"({"title": "a", )", "{"},                            // a window without a title
        {R"("order": 0)", R"("order": 0.5)"},                   // a fractional order
        {R"([[-1440, 25], [1440, 875]])", R"([[-1440, 25]])"},  // half a frame
        {R"("name": "Work")", R"("name": 7)"},
    };
    // If the text to replace were not found, the file would stay valid and the check for an error
    // would fail, so a breakage that no longer matches the base text shows up here.
    for (const auto& [from, to] : breakages) {
        QByteArray text(oneArrangement);
        text.replace(from, to);
        writeData("arrangements.json", text);
        ArrangementStore::load();
        EXPECT_NE(loadError(), "") << to;
    }
}

// Values the program cannot hold exactly fail the load, naming what is wrong, rather than being
// rewritten as something else at the next save or moving windows out of reach.
TEST_F(ArrangementStoreTest, ValuesBeyondWhatCanBeHeldFailTheLoad) {
    // The third member is a part of the expected message. -2147483649 is one below the lowest
    // 32-bit integer, and 1e300 is a whole number far above the highest, yet both get the same
    // "not an integer" message as a fraction would. In the frame cases one bad coordinate or side
    // is enough: 300 by 0.5 fails on its height alone.
    const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
        {"2025-03-01T09:30:00Z", "2262-04-12T00:00:00Z", "between the years 1678 and 2261"},
        {"2025-03-01T09:30:00Z", "1677-09-21T00:00:00Z", "between the years 1678 and 2261"},
        {"2025-03-01T09:30:00Z", "9999-12-31T23:59:59Z", "between the years 1678 and 2261"},
        {R"("order": 0)", R"("order": 1e300)", "\"order\" is not an integer"},
        {R"("order": 0)", R"("order": -2147483649)", "\"order\" is not an integer"},
        {R"([[-1440, 25], [1440, 875]])", R"([[70000, 70000], [70000, 70000]])",
         "a frame of \"Work\" lies beyond"},
        {R"([[-1440, 25], [1440, 875]])", R"([[0, 0], [1e308, 10]])",
         "a frame of \"Work\" lies beyond"},
        {R"([[-1440, 25], [1440, 875]])", R"([[-40000, 0], [10, 10]])",
         "a frame of \"Work\" lies beyond"},
        // Below one pixel either way is no size a window can have, as a negative one is not.
        {R"([[-1440, 25], [1440, 875]])", R"([[0, 0], [0, 0]])", "a frame of \"Work\" lies beyond"},
        {R"([[-1440, 25], [1440, 875]])", R"([[0, 0], [300, 0.5]])",
         "a frame of \"Work\" lies beyond"},
        {R"([[-1440, 25], [1440, 875]])", R"([[0, 0], [0.99, 300]])",
         "a frame of \"Work\" lies beyond"},
        {R"([[-1440, 25], [1440, 875]])", R"([[0, 0], [-1, 300]])",
         "a frame of \"Work\" lies beyond"},
    };
    for (const auto& [from, to, message] : cases) {
        QByteArray text(oneArrangement);
        text.replace(from, to);
        writeData("arrangements.json", text);
        ArrangementStore::load();
        // Searches for a part of the message, so the wording around it may change. The full error
        // is printed when the part is missing.
        EXPECT_NE(loadError().find(message), std::string::npos) << to << ": " << loadError();
    }
    // The ends of what can be held load exactly and are written back unchanged.
    QByteArray text(oneArrangement);
    // The last second of 2261, the last year the message above allows.
    text.replace("2025-03-01T09:30:00Z", "2261-12-31T23:59:59Z");
    // Both ends at once: -32768 is the least position and 32767 the greatest, while 65535 is the
    // greatest side and 1 the least. The -40000 refused above lies past the first of these.
    text.replace(R"([[-1440, 25], [1440, 875]])", R"([[-32768, 32767], [65535, 1]])");
    writeData("arrangements.json", text);
    ArrangementStore::load();
    ASSERT_EQ(loadError(), "");
    ArrangementStore::write(ArrangementStore::list());
    // Loads again after the write, so the checks below see values that have passed through both
    // the writer and the reader.
    ArrangementStore::load();
    EXPECT_EQ(IsoDate::format(ArrangementStore::list()[0].updated), "2261-12-31T23:59:59Z");
    EXPECT_EQ(ArrangementStore::list()[0].windows[0].frame, (Rect{-32768, 32767, 65535, 1}));
}

// A file that is a link is never written through: the place it points to stays as it was.
TEST_F(ArrangementStoreTest, ALinkedFileIsNotWrittenThrough) {
    const QString outside = home->path() + "/elsewhere.json";
    {
        // The inner block ends the QFile's life, which flushes and closes it before the store
        // reads the same bytes through the link.
        QFile target(outside);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write("[]");
    }
    // QFile::link does not create folders, so the one that is to hold the link has to exist first.
    QDir().mkpath(QFileInfo(dataPath("arrangements.json")).absolutePath());
    ASSERT_TRUE(QFile::link(outside, dataPath("arrangements.json")));
    ArrangementStore::load();
    // Reading through a link is allowed; only the write further down is refused.
    ASSERT_EQ(loadError(), "");
    // A plain try block instead of EXPECT_THROW, because the message has to be checked too.
    // ADD_FAILURE is reached only when upsert returns normally.
    try {
        ArrangementStore::upsert(make("Work"));
        ADD_FAILURE() << "written through the link";
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find("symbolic link"), std::string::npos);
    }
    QFile target(outside);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), "[]");
    // Replacing the link with an ordinary file would also leave the target untouched, so the link
    // itself is checked as well.
    EXPECT_TRUE(QFileInfo(dataPath("arrangements.json")).isSymLink());
    // The refused write must not leave "Work" in memory, or the list in force would differ from
    // the file.
    EXPECT_TRUE(ArrangementStore::list().empty());
}

TEST_F(ArrangementStoreTest, AMissingFileIsAnEmptyListAndIsNotWritten) {
    ArrangementStore::load();
    EXPECT_TRUE(ArrangementStore::list().empty());
    // Loading alone must not create the file.
    EXPECT_FALSE(dataExists("arrangements.json"));
}

TEST_F(ArrangementStoreTest, UpsertReplacesTheSameIdentityAndMovesItToTheEnd) {
    ArrangementStore::upsert(make("Work"));
    ArrangementStore::upsert(make("Home"));
    ArrangementStore::upsert(make("Work", "org.example.Editor", "K2"));
    ArrangementStore::upsert(make("Work"));
    // After three calls the order is Work@K1, Home@K1, Work@K2. The fourth takes the old Work@K1
    // out and puts the new one at the end; Work@K2 stays because its display key differs.
    EXPECT_EQ(names(), (std::vector<std::string>{"Home@K1", "Work@K2", "Work@K1"}));
    // Home and Work on K1; the Work on K2 is not counted.
    EXPECT_EQ(ArrangementStore::forScope("org.example.Editor", "K1").size(), 2u);
    EXPECT_TRUE(ArrangementStore::forScope("org.example.Other", "K1").empty());

    // What is in force is what is on disk.
    const auto inForce = ArrangementStore::list();
    ArrangementStore::load();
    EXPECT_EQ(ArrangementStore::list(), inForce);
}

TEST_F(ArrangementStoreTest, DuplicatesInAHandEditedFileCollapse) {
    // Stands for the hand edit: a whole list holding one identity twice, which upsert would not
    // build up since it replaces its match.
    ArrangementStore::write({make("Work"), make("Work")});
    ArrangementStore::upsert(make("Work"));
    // Both old entries have to go before the new one is added. Taking out only the first match
    // would leave two.
    EXPECT_EQ(names(), (std::vector<std::string>{"Work@K1"}));
    ArrangementStore::write({make("Work"), make("Work")});
    ArrangementStore::remove(make("Work"));
    EXPECT_TRUE(names().empty());
}

// A file past the size limit is refused unread, with a line that says why, and kept as it is.
TEST_F(ArrangementStoreTest, AFileOverTheSizeLimitIsRefusedUnreadAndKept) {
    writeData("arrangements.json", "[]");
    QFile file(Paths::dataFile("arrangements.json"));
    // The resize fills the rest of the file with zero bytes after the "[]", which matters for the
    // last check of this test.
    ASSERT_TRUE(file.resize(JSONFile::maxReadBytes + 1));  // sparse: nothing is written
    ArrangementStore::load();
    // 32 MiB is 32 * 1024 * 1024 = 33554432 bytes, and one more makes the 33554433 in the message.
    EXPECT_EQ(loadError(),
              "the file is 33554433 bytes long, more than the 32 MiB Gridmoor reads; "
              "it was left as it is");
    EXPECT_THROW(ArrangementStore::upsert(make("Work")), FileError);
    EXPECT_EQ(QFileInfo(file).size(), JSONFile::maxReadBytes + 1);

    ASSERT_TRUE(file.resize(JSONFile::maxReadBytes));  // at the limit it is read, and judged
    ArrangementStore::load();
    // The zero bytes after "[]" are not JSON, so getting a parse error instead of the size error
    // shows that a file of exactly the limit was read.
    EXPECT_NE(loadError().find("not valid JSON"), std::string::npos) << loadError();
}

TEST_F(ArrangementStoreTest, AFailedLoadIsNeverOverwritten) {
    writeData("arrangements.json", "[{]");
    ArrangementStore::load();
    EXPECT_NE(loadError(), "");
    EXPECT_THROW(ArrangementStore::upsert(make("Work")), FileError);
    EXPECT_THROW(ArrangementStore::remove(make("Work")), FileError);
    // Even a lookup throws after a failed load, so a caller cannot take an unreadable file for one
    // without arrangements.
    EXPECT_THROW(ArrangementStore::forScope("org.example.Editor", "K1"), FileError);
    EXPECT_EQ(readData("arrangements.json"), "[{]");
}

TEST_F(ArrangementStoreTest, RenamingCarriesTheDefaultAndHotkey) {
    SettingsStore::load();
    // A default is keyed by scope and display key, so K1 and K2 have one each. A hotkey is keyed
    // by scope and name with no display key, so display sets that use the same name share it.
    SettingsStore::update([](Settings& s) {
        s.defaults["org.example.Editor|K1"] = "Work";
        s.defaults["org.example.Editor|K2"] = "Work";
        s.hotkeys["arrangement:org.example.Editor:Work"] = "ctrl+opt+1";
    });
    ArrangementStore::write({make("Work"), make("Home")});

    // Renamed to Office on K1; no other display set uses the name.
    ArrangementStore::write({make("Office"), make("Home")});
    // Takes the arrangement under its old name and the name it now has. The store already holds
    // the new list at this point, and the tests here keep that order: store first, settings after.
    ArrangementKeys::moved(make("Work"), "Office");
    const Settings s = SettingsStore::read();
    EXPECT_EQ(s.defaults.at("org.example.Editor|K1"), "Office");
    EXPECT_EQ(s.defaults.at("org.example.Editor|K2"), "Work");  // another display set's default
    EXPECT_FALSE(s.hotkeys.contains("arrangement:org.example.Editor:Work"));
    EXPECT_EQ(s.hotkeys.at("arrangement:org.example.Editor:Office"), "ctrl+opt+1");
    // The hotkeys were registered afresh under the new name.
    EXPECT_TRUE(HotKeyBindings::combos().contains("arrangement:org.example.Editor:Office"));
    // The old name must also leave the registered combinations, or both names would claim
    // ctrl+opt+1.
    EXPECT_FALSE(HotKeyBindings::combos().contains("arrangement:org.example.Editor:Work"));
}

TEST_F(ArrangementStoreTest, AHotkeyStaysWhileAnotherDisplaySetUsesTheName) {
    SettingsStore::load();
    SettingsStore::update([](Settings& s) {
        s.defaults["org.example.Editor|K1"] = "Work";
        s.hotkeys["arrangement:org.example.Editor:Work"] = "ctrl+opt+1";
    });
    ArrangementStore::write({make("Work"), make("Work", "org.example.Editor", "K2")});
    ArrangementStore::remove(make("Work"));
    // No new name means that the arrangement was deleted: its default is dropped, not renamed.
    ArrangementKeys::moved(make("Work"), std::nullopt);
    const Settings s = SettingsStore::read();
    EXPECT_FALSE(s.defaults.contains("org.example.Editor|K1"));
    // Work on K2 is still in the store and shares this hotkey entry, so the entry stays.
    EXPECT_EQ(s.hotkeys.at("arrangement:org.example.Editor:Work"), "ctrl+opt+1");

    ArrangementStore::remove(make("Work", "org.example.Editor", "K2"));
    ArrangementKeys::moved(make("Work", "org.example.Editor", "K2"), std::nullopt);
    // With the last Work gone nothing uses the name, and the entry goes too.
    EXPECT_FALSE(SettingsStore::read().hotkeys.contains("arrangement:org.example.Editor:Work"));
}

TEST_F(ArrangementStoreTest, MovingFailsOnBrokenSettingsButKeepsTheStoreChange) {
    writeData("settings.json", "{");
    // Loading broken settings does not throw; the failure surfaces when moved() has to change
    // them.
    SettingsStore::load();
    ArrangementStore::write({make("Office")});
    EXPECT_THROW(ArrangementKeys::moved(make("Work"), "Office"), ActionError);
    // The store is not rolled back: the rename stands although the settings could not follow it.
    EXPECT_EQ(names(), (std::vector<std::string>{"Office@K1"}));
    EXPECT_EQ(readData("settings.json"), "{");
}

}  // namespace
}  // namespace gridmoor
