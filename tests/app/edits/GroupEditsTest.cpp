// App Group edits on real settings and arrangements files: names, membership, rename, delete.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/arrangements/ArrangementStore.h"
#include "app/base/ActionError.h"
#include "app/edits/GroupEdits.h"
#include "app/hotkeys/HotKeyBindings.h"
#include "app/prompts/ScriptedPromptUi.h"
#include "app/screens/DisplayKey.h"
#include "app/settings/SettingsStore.h"
#include "app/support/SimFixture.h"

namespace gridmoor {
namespace {

using Groups = GroupEdits::Groups;
using Texts = std::vector<std::string>;
using TextMap = std::map<std::string, std::string>;

constexpr const char* kEditor = "org.example.Editor";
constexpr const char* kViewer = "org.example.Viewer";

// Missing or empty is checked first, then white space at either end, then the / and : signs, then
// duplicates. " a/b" breaks two rules and gets only the white space message.
TEST(GroupNameRules, FirstBrokenRuleInOrder) {
    const Groups groups = {{"Dev", {}}};
    struct Case {
        std::optional<std::string> name;
        bool isNew;
        std::optional<std::string> message;
    };
    // isNew matters only for the duplicate rule: "Dev" fails as a new name but passes as the name
    // of the group that already holds it. The comparison is case-sensitive, so "dev" is free next
    // to "Dev".
    const Case cases[] = {
        {std::nullopt, false, "A group name is needed."},
        {"", true, "A group name is needed."},
        {" Dev", false, "No spaces at the start or end."},
        {"Dev\t", false, "No spaces at the start or end."},
        {"\u00A0Dev", false, "No spaces at the start or end."},
        {" a/b", true, "No spaces at the start or end."},
        {"a/b", false, "Group names cannot contain / or :"},
        {"a:b", true, "Group names cannot contain / or :"},
        {"Dev", true, "\"Dev\" exists already."},
        {"Dev", false, std::nullopt},
        {"dev", true, std::nullopt},
        {"Dev Tools", true, std::nullopt},
        // Line breaks are not the white space this rule is about.
        {"Dev\n", true, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GroupEdits::problem(c.name, c.isNew, groups), c.message)
            << c.name.value_or("(none)") << " new=" << c.isNew;
    }
}

class GroupEditsTest : public test::SimFixture {
  protected:
    // The hotkey bindings are shared by the whole process, so they are reset before and after each
    // test. The screen has to be added before the display key is read, because that key is what
    // the tests file their entries under.
    GroupEditsTest() {
        HotKeyBindings::reset();
        addMainScreen();
        desk.addApp(kEditor, "Editor");
        desk.addApp(kViewer, "Viewer");
        SettingsStore::load();
        here = DisplayKey::current();
    }
    ~GroupEditsTest() override { HotKeyBindings::reset(); }

    static void setGroups(const Groups& groups) {
        // Replaces the whole map, so groups set earlier do not linger.
        SettingsStore::update([&](Settings& s) { s.groups = groups; });
    }
    // Every arrangement is called "Work", so entries differ only in scope, app name and display
    // key. An edit that matched on the name alone would hit the neighbours too.
    static Arrangement arrangement(const std::string& scope, const std::string& appName,
                                   const std::string& display) {
        Arrangement a;
        a.name = "Work";
        a.bundleId = scope;
        a.appName = appName;
        a.displayKey = display;
        a.displayLabel = "Main";
        return a;
    }
    // Group Dev with arrangements on two display sets, a default and a hotkey, next to group
    // Developer and an application with the same kinds of entries.
    void fileTwoGroups() {
        // The two Dev entries are kept apart so that a change of file order shows. "group/Dev" is
        // also a prefix of "group/Developer", so an edit that compared only the start of an id
        // would damage the second group. "K2" is not the current display set, and its entry must
        // be edited all the same.
        ArrangementStore::write({arrangement("group/Dev", "Dev", here),
                                 arrangement(kEditor, "Editor", here),
                                 arrangement("group/Dev", "Dev", "K2"),
                                 arrangement("group/Developer", "Developer", here)});
        SettingsStore::update([&](Settings& s) {
            s.groups = {{"Dev", {kEditor}}, {"Developer", {kViewer}}};
            // A default is keyed by scope id, "|" and display key. A hotkey is keyed by
            // "arrangement:", the scope id, ":" and the arrangement's name. Renaming a group
            // therefore means changing the keys of both maps, not their values.
            s.defaults = {{"group/Dev|" + here, "Work"},
                          {"group/Developer|" + here, "Work"},
                          {std::string(kEditor) + "|" + here, "Work"}};
            s.hotkeys["arrangement:group/Dev:Work"] = "ctrl+opt+w";
            s.hotkeys["arrangement:group/Developer:Work"] = "ctrl+opt+x";
        });
        // The bindings have to take up the hotkeys just written before a test can look at combos
        // or press keys.
        HotKeyBindings::reload();
    }

    // Reads the disk on every call instead of asking the store, so the tests see what was really
    // written. A file that is missing or does not parse gives an empty object.
    QJsonObject settingsFile() const {
        return QJsonDocument::fromJson(readData("settings.json")).object();
    }
    Groups groupsInFile() const {
        Groups out;
        const QJsonObject groups = settingsFile()["groups"].toObject();
        for (auto it = groups.begin(); it != groups.end(); ++it) {
            for (const QJsonValue& member : it.value().toArray())
                out[it.key().toStdString()].push_back(member.toString().toStdString());
            // Indexing creates the entry even when the inner loop had nothing to add. Without it a
            // group with no members would be missing from the result, and {"A", {}} could not be
            // told from a deleted group.
            out[it.key().toStdString()];
        }
        return out;
    }
    TextMap mapInFile(const char* member) const {
        TextMap out;
        const QJsonObject map = settingsFile()[member].toObject();
        for (auto it = map.begin(); it != map.end(); ++it)
            out[it.key().toStdString()] = it.value().toString().toStdString();
        return out;
    }
    // "<bundleId> <appName> <displayKey>" of each arrangement in the file, in file order.
    Texts arrangementsInFile() const {
        Texts out;
        for (const QJsonValue& v : QJsonDocument::fromJson(readData("arrangements.json")).array()) {
            const QJsonObject a = v.toObject();
            // The current display key is replaced by "here", so expected texts do not depend on
            // its real value. Other keys, such as "K2", stay as they are.
            out.push_back(a["bundleId"].toString().toStdString() + " " +
                          a["appName"].toString().toStdString() + " " +
                          (a["displayKey"].toString() == QString::fromStdString(here)
                               ? "here"
                               : a["displayKey"].toString().toStdString()));
        }
        return out;
    }
    // With the default argument this also checks that the report lists no problems. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    void expectLast(const std::string& title, const Texts& problems = {}) const {
        ASSERT_TRUE(Report::last());
        EXPECT_EQ(Report::last()->title, title);
        EXPECT_EQ(Report::last()->problems, problems);
    }
    // Returns the message of the exception, or "(no error)" when the edit came through. Tests that
    // cannot predict the message compare against that marker.
    static std::string thrown(const std::function<void()>& edit) {
        try {
            edit();
        } catch (const std::exception& error) {
            return error.what();
        }
        return "(no error)";
    }

    test::ScriptedPromptUi user;
    std::string here;
};

// An app is in one group at most: adding it to B takes it out of A. A stays behind as an empty
// group once its last member has left.
TEST_F(GroupEditsTest, AddMakesTheAppAMemberOfOneGroupOnly) {
    setGroups({{"A", {kEditor, kViewer}}});
    GroupEdits::runAdd(kEditor, "B", "Editor");
    expectLast("Editor is in group \"B\"");
    EXPECT_EQ(groupsInFile(), (Groups{{"A", {kViewer}}, {"B", {kEditor}}}));

    // With no app name given, the report falls back to the bundle id.
    GroupEdits::runAdd(kViewer, "B", std::nullopt);
    expectLast("org.example.Viewer is in group \"B\"");
    EXPECT_EQ(groupsInFile(), (Groups{{"A", {}}, {"B", {kEditor, kViewer}}}));

    // Adding again moves the app to the end of its own group.
    GroupEdits::runAdd(kEditor, "B", "Editor");
    EXPECT_EQ(groupsInFile(), (Groups{{"A", {}}, {"B", {kViewer, kEditor}}}));
}

TEST_F(GroupEditsTest, AddRefusesMissingAppsAndBadNames) {
    struct Case {
        std::optional<std::string> bundleId;
        const char* group;
        const char* problem;
    };
    const Case cases[] = {
        {std::nullopt, "Dev", "No frontmost app found"},
        {kEditor, " Dev", "No spaces at the start or end."},
        {kEditor, "", "A group name is needed."},
        {kEditor, "a/b", "Group names cannot contain / or :"},
    };
    // runAdd takes the name as it stands: " Dev" is refused here, whereas the create dialog trims
    // its answer first. Each refusal beeps once, hence four beeps for four cases.
    for (const Case& c : cases) {
        GroupEdits::runAdd(c.bundleId, c.group, "Editor");
        expectLast("App Group failed", {c.problem});
    }
    EXPECT_TRUE(groupsInFile().empty());
    EXPECT_EQ(desk.beeps(), 4);
}

TEST_F(GroupEditsTest, RemoveKeepsTheGroupAndRefusesNonMembers) {
    setGroups({{"Dev", {kEditor}}});
    // Rewritten compactly, so that any write of the settings file shows.
    const QByteArray compact = QJsonDocument(settingsFile()).toJson(QJsonDocument::Compact);
    writeData("settings.json", compact);

    // An app outside the group and a group that does not exist get different messages. Only a
    // bundle id is passed, yet the report says "Viewer", the name the fixture gave that app.
    GroupEdits::runRemove(kViewer, "Dev");
    expectLast("App Group failed", {"Viewer is not in \"Dev\""});
    GroupEdits::runRemove(kEditor, "Nope");
    expectLast("App Group failed", {"no App Group \"Nope\""});
    EXPECT_EQ(readData("settings.json"), compact);

    GroupEdits::runRemove(kEditor, "Dev");
    expectLast("Removed Editor from \"Dev\"");
    EXPECT_EQ(groupsInFile(), (Groups{{"Dev", {}}}));
}

TEST_F(GroupEditsTest, CreateAsksUntilTheNameIsAcceptableAndTrimsIt) {
    setGroups({{"Dev", {}}});
    // The first three answers each break a rule and the fourth is accepted once trimmed, no-break
    // space included. All four belong to one prompt: runs holds the problem shown at each try,
    // starting with "" because nothing was wrong yet.
    user.answers = {"Dev", "a:b", "", "\u00A0Code "};
    GroupEdits::create(desk.runningApps(kEditor)[0]);

    ASSERT_EQ(user.asked.size(), 1u);
    EXPECT_EQ(user.asked[0].message, "New App Group name");
    EXPECT_EQ(user.asked[0].initial, "");
    EXPECT_EQ(user.asked[0].runs,
              (Texts{"", "\"Dev\" exists already.",
                     "Group names cannot contain / or :", "A group name is needed."}));
    expectLast("Editor is in group \"Code\"");
    EXPECT_EQ(groupsInFile(), (Groups{{"Code", {kEditor}}, {"Dev", {}}}));
}

TEST_F(GroupEditsTest, CreateCancelledOrWithoutAnAppChangesNothing) {
    // An empty optional stands for a cancelled dialog, which leaves no report at all, not even a
    // failure.
    user.answers = {std::nullopt};
    GroupEdits::create(desk.runningApps(kEditor)[0]);
    EXPECT_FALSE(Report::last());

    // Trimmed, this name would be acceptable, so the missing app is the only reason left to fail.
    user.answers = {" Dev"};
    GroupEdits::create(std::nullopt);
    expectLast("App Group failed", {"No frontmost app found"});
    EXPECT_TRUE(groupsInFile().empty());
}

TEST_F(GroupEditsTest, RenameAsksWithTheCurrentNameAndIgnoresAnUnchangedOne) {
    setGroups({{"Dev", {kEditor}}, {"Other", {}}});
    // Both answers come down to the current name after trimming. That counts as no change, not as
    // a duplicate of the group itself, and nothing is reported.
    for (const char* same : {"Dev", " Dev "}) {
        user.answers = {same};
        GroupEdits::rename("Dev");
        EXPECT_FALSE(Report::last()) << same;
    }
    EXPECT_EQ(user.asked[0].message, "Rename App Group \"Dev\"");
    EXPECT_EQ(user.asked[0].initial, "Dev");

    user.answers = {"Other", "Code"};
    GroupEdits::rename("Dev");
    // asked keeps growing over the calls in this test, so the latest prompt is at the back while
    // the first one is still at index 0.
    EXPECT_EQ(user.asked.back().runs, (Texts{"", "\"Other\" exists already."}));
    expectLast("Group \"Dev\" is now \"Code\"");
    EXPECT_EQ(groupsInFile(), (Groups{{"Code", {kEditor}}, {"Other", {}}}));
}

TEST_F(GroupEditsTest, RenameCarriesEverythingFiledUnderTheGroupId) {
    fileTwoGroups();
    std::vector<std::string> restored;
    // Stands in for the real restore and records which scope each hotkey press hands over. The
    // empty optional means there is no report to show.
    HotKeyBindings::setArrangementRestorer([&](const Arrangement& a) {
        restored.push_back(a.bundleId);
        return std::optional<Report>{};
    });

    GroupEdits::renameNow("Dev", "Code");

    // Entries keep their place in the file, and the app name changes along with the id. The
    // arrangement for "K2" is renamed too, although that display set is not current.
    EXPECT_EQ(arrangementsInFile(),
              (Texts{"group/Code Code here", "org.example.Editor Editor here", "group/Code Code K2",
                     "group/Developer Developer here"}));
    EXPECT_EQ(groupsInFile(), (Groups{{"Code", {kEditor}}, {"Developer", {kViewer}}}));
    EXPECT_EQ(mapInFile("defaults"), (TextMap{{"group/Code|" + here, "Work"},
                                              {"group/Developer|" + here, "Work"},
                                              {"org.example.Editor|" + here, "Work"}}));
    const TextMap hotkeys = mapInFile("hotkeys");
    EXPECT_EQ(hotkeys.at("arrangement:group/Code:Work"), "ctrl+opt+w");
    EXPECT_EQ(hotkeys.at("arrangement:group/Developer:Work"), "ctrl+opt+x");
    EXPECT_FALSE(hotkeys.contains("arrangement:group/Dev:Work"));

    // Registered afresh under the new key, restoring the renamed arrangement.
    EXPECT_TRUE(HotKeyBindings::combos().contains("arrangement:group/Code:Work"));
    EXPECT_TRUE(HotKeyBindings::problems().empty());
    EXPECT_TRUE(desk.pressHotKey(13, 0x1800));
    EXPECT_EQ(restored, (Texts{"group/Code"}));
}

TEST_F(GroupEditsTest, DeleteRemovesEverythingFiledUnderTheGroupId) {
    fileTwoGroups();
    // Makes sure the hotkey was registered to begin with; otherwise the failed key press further
    // down would prove nothing.
    ASSERT_TRUE(HotKeyBindings::combos().contains("arrangement:group/Dev:Work"));

    GroupEdits::deleteNow("Dev");

    // The arrangement of the Editor app itself stays, although the app was a member of the deleted
    // group: only entries filed under the group's own id go.
    EXPECT_EQ(arrangementsInFile(),
              (Texts{"org.example.Editor Editor here", "group/Developer Developer here"}));
    EXPECT_EQ(groupsInFile(), (Groups{{"Developer", {kViewer}}}));
    EXPECT_EQ(mapInFile("defaults"), (TextMap{{"group/Developer|" + here, "Work"},
                                              {"org.example.Editor|" + here, "Work"}}));
    EXPECT_FALSE(mapInFile("hotkeys").contains("arrangement:group/Dev:Work"));
    // The press that restores the group's arrangement in the rename test now finds nothing, while
    // Developer's hotkey still answers.
    EXPECT_FALSE(desk.pressHotKey(13, 0x1800));
    EXPECT_TRUE(desk.pressHotKey(7, 0x1800));

    // Not a group: both files are rewritten with the same content.
    const Texts arrangements = arrangementsInFile();
    const QJsonObject settings = settingsFile();
    GroupEdits::deleteNow("Nope");
    EXPECT_EQ(arrangementsInFile(), arrangements);
    EXPECT_EQ(settingsFile(), settings);
}

TEST_F(GroupEditsTest, ABrokenArrangementsFileStopsRenameAndDeleteBeforeAnyWrite) {
    fileTwoGroups();
    writeData("arrangements.json", "[{]");
    // The store has to load the broken text before it can hold the error. error below points into
    // the store's own value, so nothing may replace that value before the last use.
    ArrangementStore::load();
    const QByteArray settingsBefore = readData("settings.json");
    const auto* error = std::get_if<ArrangementStore::LoadError>(&ArrangementStore::loaded());
    ASSERT_TRUE(error);

    EXPECT_EQ(thrown([] { GroupEdits::renameNow("Dev", "Code"); }), error->text);
    EXPECT_EQ(thrown([] { GroupEdits::deleteNow("Dev"); }), error->text);
    user.answers = {"Code"};
    // renameNow and deleteNow throw, while the version with the dialog turns the same error into a
    // report.
    GroupEdits::rename("Dev");
    expectLast("Rename Group failed", {error->text});

    EXPECT_EQ(readData("arrangements.json"), "[{]");
    EXPECT_EQ(readData("settings.json"), settingsBefore);
}

TEST_F(GroupEditsTest, SettingsThatFailedToLoadFailEveryEditAndKeepTheArrangements) {
    fileTwoGroups();
    const QByteArray arrangementsBefore = readData("arrangements.json");
    writeData("settings.json", "{");
    SettingsStore::load();
    const auto* error = std::get_if<SettingsStore::LoadError>(&SettingsStore::current());
    ASSERT_TRUE(error);
    const std::string message = "settings.json: " + error->text;

    EXPECT_EQ(thrown([] { GroupEdits::renameNow("Dev", "Code"); }), message);
    EXPECT_EQ(thrown([] { GroupEdits::deleteNow("Dev"); }), message);
    // Rename and delete touch both files, so a failure on the settings side must leave all four
    // arrangements, down to the same bytes.
    EXPECT_EQ(arrangementsInFile().size(), 4u);
    EXPECT_EQ(readData("arrangements.json"), arrangementsBefore);

    GroupEdits::runAdd(kEditor, "Dev", "Editor");
    expectLast("App Group failed", {message});
    GroupEdits::runRemove(kEditor, "Dev");
    expectLast("App Group failed", {message});
    GroupEdits::toggleActOnGroup();
    expectLast("Settings failed", {message});
    // The dialog still opens, with no groups to compare against.
    user.answers = {"Dev"};
    GroupEdits::create(desk.runningApps(kEditor)[0]);
    expectLast("App Group failed", {message});
    // None of the failed edits may overwrite the unreadable file with fresh settings.
    EXPECT_EQ(readData("settings.json"), "{");
}

TEST_F(GroupEditsTest, ARefusedSettingsWritePutsTheArrangementsBack) {
    fileTwoGroups();
    const Texts before = arrangementsInFile();
    // A folder where the settings file should be makes its atomic replacement fail.
    QFile::remove(dataPath("settings.json"));
    // The old file has to go first, since a folder cannot be made where a file of that name
    // exists.
    ASSERT_TRUE(QDir().mkpath(dataPath("settings.json")));

    EXPECT_NE(thrown([] { GroupEdits::renameNow("Dev", "Code"); }), "(no error)");
    EXPECT_EQ(arrangementsInFile(), before);
    // The store's own list must be back as well, not just the file, or later edits would start
    // from the renamed group.
    EXPECT_EQ(ArrangementStore::list()[0].bundleId, "group/Dev");

    EXPECT_NE(thrown([] { GroupEdits::deleteNow("Dev"); }), "(no error)");
    EXPECT_EQ(arrangementsInFile(), before);
    // The settings still hold the hotkey after the failed delete, so it must stay registered.
    EXPECT_TRUE(HotKeyBindings::combos().contains("arrangement:group/Dev:Work"));
}

TEST_F(GroupEditsTest, RenameNowRefusesANameThatWouldMergeOrBreakGroups) {
    fileTwoGroups();
    const QByteArray arrangementsBefore = readData("arrangements.json");
    // Accepting an existing name would file both groups' entries under one id, with no way to tell
    // them apart again. The name is refused before either file changes.
    EXPECT_EQ(thrown([] { GroupEdits::renameNow("Dev", "Developer"); }),
              "\"Developer\" exists already.");
    EXPECT_EQ(thrown([] { GroupEdits::renameNow("Dev", "a/b"); }),
              "Group names cannot contain / or :");
    EXPECT_EQ(readData("arrangements.json"), arrangementsBefore);
    EXPECT_EQ(groupsInFile(), (Groups{{"Dev", {kEditor}}, {"Developer", {kViewer}}}));
}

TEST_F(GroupEditsTest, ToggleActOnGroupFlipsTheSetting) {
    // A missing member would read as false, so this also shows that the setting is in the file and
    // on before the first toggle.
    ASSERT_TRUE(settingsFile()["actOnGroup"].toBool());
    GroupEdits::toggleActOnGroup();
    EXPECT_FALSE(settingsFile()["actOnGroup"].toBool());
    GroupEdits::toggleActOnGroup();
    EXPECT_TRUE(settingsFile()["actOnGroup"].toBool());
    EXPECT_FALSE(Report::last());
}

}  // namespace
}  // namespace gridmoor
