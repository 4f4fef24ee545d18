// Saving, updating and restoring arrangements, and restoring defaults automatically.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "app/arrangements/ArrangementStore.h"
#include "app/base/ActionError.h"
#include "app/prompts/ScriptedPromptUi.h"
#include "app/restore/AutoRestore.h"
#include "app/restore/SaveRestore.h"
#include "app/screens/DisplayKey.h"
#include "app/settings/SettingsStore.h"
#include "app/support/SimFixture.h"

namespace gridmoor {
namespace {

// Two running applications on two screens, with Editor in front. Tests place windows, capture
// them, disturb them and compare the frames after restoring.
class SaveRestoreTest : public test::SimFixture {
  protected:
    SaveRestoreTest() {
        addMainScreen();
        // Begins at x = 1440, so a window at x = 1500 lies on this screen.
        desk.addScreen("Side", {1440, 0, 1000, 800});
        SettingsStore::load();
        editor = desk.addApp("org.example.Editor", "Editor");
        viewer = desk.addApp("org.example.Viewer", "Viewer");
        desk.setFrontmost(editor);
    }

    // The newest window takes its application's focus.
    Element add(Pid pid, const Rect& frame, const std::string& title) {
        const Element e = desk.addWindow(pid, frame, title);
        desk.setFocused(pid, e);
        return e;
    }
    // From here on a scope made from either application is the group's, with the identifier
    // "group/Work", and covers the windows of both.
    void useGroup() {
        SettingsStore::update([](Settings& s) {
            s.groups["Work"] = {"org.example.Editor", "org.example.Viewer"};
        });
    }
    // Built by hand from identifier, name and members, so it covers Editor alone whatever groups
    // the settings hold.
    Scope editorScope() const {
        return Scope{"org.example.Editor", "Editor", {"org.example.Editor"}};
    }
    // Needs a posted report: with none there is nothing to dereference.
    std::vector<std::string> problems() const { return Report::last()->problems; }

    test::ScriptedPromptUi prompts;
    Pid editor;
    Pid viewer;
};

// The windows are added out of order. "top" and "side" share y = 10 and are sorted by x, 700
// before 1500, although they are on different screens; "low" follows at y = 400. "side" keeps x =
// 1500 and is not made relative to its screen. The application is left empty because the scope has
// only one.
TEST_F(SaveRestoreTest, CaptureTakesEveryScreenInReadingOrderWithAbsoluteFrames) {
    add(editor, {1500, 10, 300, 300}, "side");
    add(editor, {100, 400, 300, 300}, "low");
    add(editor, {700, 10, 300, 300}, "top");
    const Arrangement a = SaveRestore::capture(editorScope(), "Work");
    ASSERT_EQ(a.windows.size(), 3u);
    EXPECT_EQ(a.windows[0], (SavedWindow{"top", 0, {700, 10, 300, 300}, std::nullopt}));
    EXPECT_EQ(a.windows[1], (SavedWindow{"side", 1, {1500, 10, 300, 300}, std::nullopt}));
    EXPECT_EQ(a.windows[2], (SavedWindow{"low", 2, {100, 400, 300, 300}, std::nullopt}));
    EXPECT_EQ(a.displayKey, DisplayKey::current());
    EXPECT_EQ(a.displayLabel, "Main + Side");
    EXPECT_EQ(a.appName, "Editor");
}

// The scope is made from Editor alone, yet Viewer's window is captured too. Each window must carry
// its application here, or a restore could not tell whose it was.
TEST_F(SaveRestoreTest, CaptureForAGroupRecordsEachWindowsApplication) {
    useGroup();
    add(editor, {10, 30, 300, 300}, "e");
    add(viewer, {400, 30, 300, 300}, "v");
    const Arrangement a = SaveRestore::capture(Scope::of(desk.app(editor).info), "Both");
    EXPECT_EQ(a.bundleId, "group/Work");
    ASSERT_EQ(a.windows.size(), 2u);
    EXPECT_EQ(a.windows[0].app, "org.example.Editor");
    EXPECT_EQ(a.windows[1].app, "org.example.Viewer");
}

// With 1 and 3 taken, the suggestion fills the gap with 2 instead of counting on to 4.
TEST_F(SaveRestoreTest, SavingSuggestsTheFirstFreeNameAndCancellingPostsNothing) {
    add(editor, {10, 30, 300, 300}, "e");
    for (const char* name : {"Arrangement 1", "Arrangement 3"}) {
        ArrangementStore::upsert(SaveRestore::capture(editorScope(), name));
    }
    // No value stands for "Cancel", after which neither a report nor an arrangement may appear.
    prompts.answers = {std::nullopt};
    ArrangementActions::saveNew();
    EXPECT_FALSE(Report::last());
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].message, "Save arrangement for Editor");
    EXPECT_EQ(prompts.asked[0].initial, "Arrangement 2");

    prompts.answers = {"Arrangement 1", "Desk"};  // a taken name is refused, the prompt stays
    ArrangementActions::saveNew();
    EXPECT_EQ(Report::last()->title, "Saved \"Desk\" for Editor: 1 windows");
    // A new arrangement goes to the end of the list.
    EXPECT_EQ(ArrangementStore::list().back().name, "Desk");
    EXPECT_TRUE(prompts.answers.empty());
    EXPECT_EQ(prompts.asked[1].runs.size(), 2u);  // shown again with the refusal
}

TEST_F(SaveRestoreTest, RestoreMatchesTitlesFirstThenReadingOrder) {
    const Element a = add(editor, {10, 30, 300, 300}, "Notes");
    const Element b = add(editor, {400, 30, 300, 300}, "Draft");
    const Element c = add(editor, {10, 400, 300, 300}, "Todo");
    const Arrangement saved = SaveRestore::capture(editorScope(), "Work");
    // The document called Draft was renamed, and everything was moved about.
    desk.window(b).title = "Final";
    for (Element e : {a, b, c})
        desk.window(e).frame = Rect{800, 500, 100, 100};
    // Lower than the other two, this window now comes last in reading order. Matching by order
    // alone would give it the third saved frame instead of the first.
    desk.window(a).frame = Rect{900, 600, 100, 100};

    const Report r = SaveRestore::restore(saved, editorScope());
    EXPECT_EQ(r.title, "Restore \"Work\": 3 windows");
    EXPECT_TRUE(r.problems.empty());
    EXPECT_EQ(desk.frame(a), (Rect{10, 30, 300, 300}));
    EXPECT_EQ(desk.frame(b), (Rect{400, 30, 300, 300}));
    EXPECT_EQ(desk.frame(c), (Rect{10, 400, 300, 300}));
}

// A window maximized when saved is maximized again by restoring, through the file; files without
// the member load as before, with nothing maximized.
TEST_F(SaveRestoreTest, RestoreMaximizesWhatWasSavedMaximized) {
    const Element big = add(editor, {0, 0, 1440, 900}, "Big");
    const Element small = add(editor, {100, 100, 300, 300}, "Small");
    desk.window(big).maximized = true;
    // Passes through JSON and back, so the restore below uses what a file would hold and not the
    // captured object.
    const Arrangement saved =
        Arrangement::fromJson(SaveRestore::capture(editorScope(), "Work").toJson());
    const auto oldFile = saved.toJson();
    QJsonObject plain = oldFile;
    QJsonArray windows = plain["windows"].toArray();
    // The member is written only for a maximized window; the other has no such key at all, not one
    // that says false.
    for (auto w : windows)
        EXPECT_EQ(w.toObject().contains("maximized"), w.toObject()["title"] == "Big");
    // QJsonObject and QJsonArray are values, so each changed copy has to be put back into the
    // array, and the array into the object.
    for (qsizetype i = 0; i < windows.size(); ++i) {
        QJsonObject w = windows[i].toObject();
        w.remove("maximized");
        windows[i] = w;
    }
    plain["windows"] = windows;
    EXPECT_FALSE(Arrangement::fromJson(plain).windows[0].maximized);

    // Both the frame and the state are changed, because the restore has to bring back each of
    // them.
    desk.window(big).frame = Rect{200, 200, 400, 300};
    desk.window(big).maximized = false;
    const Report r = SaveRestore::restore(saved, editorScope());
    EXPECT_TRUE(r.problems.empty());
    EXPECT_TRUE(desk.window(big).maximized);
    EXPECT_FALSE(desk.window(small).maximized);
    EXPECT_EQ(desk.frame(big), (Rect{0, 0, 1440, 900}));
}

// Neither surplus is an error: the rest is restored, and the report's title counts only the
// windows that were placed.
TEST_F(SaveRestoreTest, OneWindowMoreAndOneFewer) {
    const Element a = add(editor, {10, 30, 300, 300}, "a");
    const Element b = add(editor, {400, 30, 300, 300}, "b");
    const Arrangement saved = SaveRestore::capture(editorScope(), "Work");

    const Element extra = add(editor, {700, 500, 200, 200}, "c");
    Report r = SaveRestore::restore(saved, editorScope());
    EXPECT_EQ(r.title, "Restore \"Work\": 2 windows");
    EXPECT_EQ(r.problems, std::vector<std::string>{"\"c\" is not in \"Work\", left where it is"});
    EXPECT_EQ(desk.frame(extra), (Rect{700, 500, 200, 200}));

    // With "c" and "b" closed, the saved "b" has no window. "a" must not be given its frame, and
    // the count drops to 1.
    desk.closeWindow(extra);
    desk.closeWindow(b);
    r = SaveRestore::restore(saved, editorScope());
    EXPECT_EQ(r.title, "Restore \"Work\": 1 windows");
    EXPECT_EQ(r.problems, std::vector<std::string>{"\"b\" is saved but not open"});
    EXPECT_EQ(desk.frame(a), (Rect{10, 30, 300, 300}));
}

// Both windows have the same title, so only the application recorded with each can tell them
// apart.
TEST_F(SaveRestoreTest, GroupRestoresKeepApplicationsApartAndReportThoseThatLeft) {
    useGroup();
    const Element e = add(editor, {10, 30, 300, 300}, "Same");
    const Element v = add(viewer, {400, 30, 300, 300}, "Same");
    const Arrangement saved = SaveRestore::capture(Scope::of(desk.app(editor).info), "Both");
    // The two frames are swapped, so matching by title and order alone would leave each window in
    // the other's place.
    desk.window(e).frame = Rect{400, 30, 300, 300};
    desk.window(v).frame = Rect{10, 30, 300, 300};

    Report r = SaveRestore::restore(saved, Scope::of(saved));
    EXPECT_TRUE(r.problems.empty());
    EXPECT_EQ(desk.frame(e), (Rect{10, 30, 300, 300}));
    EXPECT_EQ(desk.frame(v), (Rect{400, 30, 300, 300}));

    // The arrangement still lists Viewer's window, but the scope built from it below follows the
    // group as it is now. That window is reported and stays where it is.
    SettingsStore::update([](Settings& s) { s.groups["Work"] = {"org.example.Editor"}; });
    desk.window(v).frame = Rect{900, 500, 100, 100};
    r = SaveRestore::restore(saved, Scope::of(saved));
    EXPECT_EQ(r.title, "Restore \"Both\": 1 windows");
    EXPECT_EQ(r.problems,
              std::vector<std::string>{"\"Same\" is from Viewer, which is no longer in \"Work\""});
    EXPECT_EQ(desk.frame(v), (Rect{900, 500, 100, 100}));
}

// A running application without windows gives a normal report of 0 windows. One that has quit is a
// failure.
TEST_F(SaveRestoreTest, NothingRunningAndNothingOpen) {
    add(editor, {10, 30, 300, 300}, "a");
    const Arrangement saved = SaveRestore::capture(editorScope(), "Work");
    desk.closeWindow(desk.app(editor).windows.front());
    Report r = SaveRestore::restore(saved, editorScope());
    EXPECT_EQ(r.title, "Restore \"Work\": 0 windows");
    EXPECT_EQ(r.problems, std::vector<std::string>{"\"a\" is saved but not open"});

    desk.quitApp(editor);
    // The action posts the failure as a report, whereas capture() below throws and leaves that to
    // its caller.
    ArrangementActions::restore(saved);
    EXPECT_EQ(Report::last()->title, "Restore Arrangement failed");
    EXPECT_EQ(problems(), std::vector<std::string>{"Editor is not running"});
    EXPECT_THROW(SaveRestore::capture(editorScope(), "x"), ActionError);
}

// An arrangement is told apart by its displays as well as its name. The update therefore adds a
// second "Work" with the present frames and leaves the one for "elsewhere" as it was.
TEST_F(SaveRestoreTest, UpdatingFromAnotherDisplaySetSavesForThisOne) {
    const Element a = add(editor, {10, 30, 300, 300}, "a");
    Arrangement other = SaveRestore::capture(editorScope(), "Work");
    other.displayKey = "elsewhere";
    ArrangementStore::upsert(other);
    desk.window(a).frame = Rect{50, 60, 300, 300};
    ArrangementActions::update(other);
    EXPECT_EQ(Report::last()->title, "Updated \"Work\": 1 windows");
    ASSERT_EQ(ArrangementStore::list().size(), 2u);
    EXPECT_EQ(ArrangementStore::list()[0].displayKey, "elsewhere");
    EXPECT_EQ(ArrangementStore::list()[1].displayKey, DisplayKey::current());
    EXPECT_EQ(ArrangementStore::list()[1].windows[0].frame, (Rect{50, 60, 300, 300}));
}

// The order of the setup matters: the arrangement is captured while the windows are in place, made
// the default, and only then is Editor's window moved away, so that a restore has something to put
// back.
class AutoRestoreTest : public SaveRestoreTest {
  protected:
    AutoRestoreTest() {
        useGroup();
        e = add(editor, {10, 30, 300, 300}, "e");
        v = add(viewer, {400, 30, 300, 300}, "v");
        ArrangementStore::upsert(SaveRestore::capture(Scope::of(desk.app(editor).info), "Both"));
        // A default is stored under the scope's identifier, a bar and the display key, here
        // beginning "group/Work|", so each set of displays can have its own.
        SettingsStore::update(
            [](Settings& s) { s.defaults["group/Work|" + DisplayKey::current()] = "Both"; });
        desk.window(e).frame = Rect{900, 500, 100, 100};
        AutoRestore::start();
    }

    // Counts restores from the log, as the last report alone could not tell one restore from two.
    int restores() const {
        return static_cast<int>(std::count_if(
            desk.logLines().begin(), desk.logLines().end(),
            [](const std::string& l) { return l.starts_with("Gridmoor: Restore \"Both\""); }));
    }

    Element e, v;
};

// The delay is 1.5 seconds: nothing has happened after 1.4, and the further 0.1 sets off the
// restore.
TEST_F(AutoRestoreTest, ADisplayChangeRestoresEachScopeOnceAfterTheDelay) {
    desk.fireScreensChanged();
    clock.advance(1.4);
    EXPECT_EQ(restores(), 0);
    clock.advance(0.1);
    EXPECT_EQ(restores(), 1);  // both apps belong to one group
    EXPECT_EQ(desk.frame(e), (Rect{10, 30, 300, 300}));
    // Nobody asked for this restore, so it makes no sound.
    EXPECT_EQ(desk.beeps(), 0);
}

TEST_F(AutoRestoreTest, TheSwitchAndDelayAreReadWhenTheNotificationComes) {
    // The switch is off when the displays change, so no restore is left waiting for later.
    SettingsStore::update([](Settings& s) { s.restoreOnDisplayChange = false; });
    desk.fireScreensChanged();
    clock.advance(10);
    EXPECT_EQ(restores(), 0);

    SettingsStore::update([](Settings& s) {
        s.restoreOnDisplayChange = true;
        s.restoreDelaySeconds = 3.0;
    });
    desk.fireScreensChanged();
    // Comes after the notification, so the wait under way keeps its 3 seconds: 2.9 is too early
    // and the next 0.1 completes it. Had the new 0.5 applied, the restore would have run before
    // the first check.
    SettingsStore::update([](Settings& s) { s.restoreDelaySeconds = 0.5; });
    clock.advance(2.9);
    EXPECT_EQ(restores(), 0);
    clock.advance(0.1);
    EXPECT_EQ(restores(), 1);
}

// Having no default is normal for a launched application, so nothing is said. One without an
// identifier is a different case: it gets a failure report, though still no beep.
TEST_F(AutoRestoreTest, ALaunchWithoutADefaultPostsNothing) {
    const Pid other = desk.addApp("org.example.Other", "Other");
    add(other, {10, 30, 100, 100}, "o");
    desk.fireLaunched(other);
    clock.advance(5);
    EXPECT_FALSE(Report::last());

    const Pid anonymous = desk.addApp(std::nullopt, "Anonymous");
    desk.fireLaunched(anonymous);
    clock.advance(5);
    EXPECT_EQ(Report::last()->title, "Restore Default failed");
    EXPECT_EQ(problems(), std::vector<std::string>{"No frontmost app found"});
    EXPECT_EQ(desk.beeps(), 0);
}

// The frontmost Editor decides the scope, which is why the message names its group "Work". The
// same lack of a default that stays silent after a launch is reported here, with a beep.
TEST_F(AutoRestoreTest, OnDemandWithoutADefaultFailsWithABeep) {
    // Changing the screens changes the display key, so the default stored by the fixture no longer
    // applies.
    desk.clearScreens();
    desk.addScreen("Other", {0, 0, 1920, 1080});  // another display set: no default here
    AutoRestore::run(std::nullopt, false);
    EXPECT_EQ(Report::last()->title, "Restore Default failed");
    EXPECT_EQ(problems(),
              std::vector<std::string>{"No arrangement set as default for Work on these displays"});
    EXPECT_EQ(desk.beeps(), 1);
}

}  // namespace
}  // namespace gridmoor
