// The settings window's real widgets on Qt's offscreen platform: sliders at their ends, refused
// saves, the error-only view, reuse, the key recorder, App Group edits and what screen readers
// hear.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "app/arrangements/ArrangementStore.h"
#include "app/base/Preferences.h"
#include "app/hotkeys/HotKeyBindings.h"
#include "app/menu/StatusMenu.h"
#include "app/menu/TrayMenu.h"
#include "app/prompts/ScriptedPromptUi.h"
#include "app/settings/SettingsStore.h"
#include "app/settingsui/AppChooser.h"
#include "app/settingsui/KeyRecording.h"
#include "app/settingsui/SettingsModel.h"
#include "app/settingsui/SettingsWindow.h"
#include "app/support/SimFixture.h"
#include "app/updates/Updater.h"
#include "app/usage/UsageConsent.h"
#include "support/AccessibleWalk.h"
#include "update/ScriptedUpdateUi.h"

namespace gridmoor {
namespace {

// Drives the real settings window through its widgets and checks what reaches SettingsStore, the
// registered hotkeys, the menu rows and the accessibility interface. The fixture loads the
// settings and hotkeys before presenting the window, since the widgets take their values from
// them. Widgets are found by object name or by their text, and rows may be rebuilt after a change,
// so pending deletions are run before a lookup. Calling `present()` again refreshes the same
// window, which is how tests bring in changes made behind its back.
class SettingsWindowTest : public test::SimFixture {
  protected:
    SettingsWindowTest() {
        addMainScreen();
        SettingsStore::load();
        HotKeyBindings::reload();
        SettingsWindow::present();
        window = SettingsWindow::existing();
    }
    ~SettingsWindowTest() override {
        // The recorder is shared by the whole process, so a recording left open by one test would
        // still be running in the next.
        KeyRecording::shared().stop();
        window->hide();
    }

    // Rebuilt rows replace the old widgets through the event loop; let it finish first.
    template <typename T>
    T* child(const QString& name) {
        // A widget given to `deleteLater()` remains a child of the window until its deletion event
        // runs, and `findChild` could return it in place of its successor.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        T* found = window->findChild<T*>(name);
        // An ASSERT cannot be used in a function that returns a value, so a failed lookup is
        // recorded and null is returned.
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // Each slider's value label carries the slider's own object name plus " value".
    QString shown(const QString& slider) {
        return child<QLabel>(slider + QStringLiteral(" value"))->text();
    }
    QLabel* saveError() { return child<QLabel>(QStringLiteral("saveError")); }
    // The recorder buttons are rebuilt after every change: look them up afresh.
    QPushButton* recorder(const char* key) {
        // Runs the queued work that replaces the buttons; `child` then clears the old ones away
        // before looking.
        QApplication::processEvents();
        return child<QPushButton>(QString::fromLatin1(key));
    }

    // A group with members, an installed application, and an arrangement whose name holds an
    // '&', which a label with a buddy would take for a mnemonic.
    void fillGroupsAndArrangements() {
        SettingsStore::update([](Settings& s) {
            s.groups["Dev"] = {"org.example.Editor", "org.example.Viewer"};
        });
        writeData("arrangements.json", R"([{
          "appName": "Editor", "bundleId": "org.example.Editor", "displayKey": "K1",
          "displayLabel": "Main", "name": "Work & Play", "updated": "2025-03-01T09:30:00Z",
          "windows": [{"title": "a", "order": 0, "frame": [[0, 25], [720, 875]]}]}])");
        ArrangementStore::load();
        desk.addInstalledApp("org.example.Mail",
                             {"/usr/share/applications/org.example.Mail.desktop", "Mail"});
        // Presented last, so that the rows are built from the group and the arrangement just put
        // in place.
        SettingsWindow::present();
    }

    // Not owned by the fixture: the window is hidden after a test, not deleted.
    SettingsWindow* window = nullptr;
};

// Slider positions are whole numbers, while settings are doubles compared exactly here. The ends
// have to give precisely 30.0, 0.3 and 0.98, because a value even slightly beyond a limit would be
// refused by the range check.
TEST_F(SettingsWindowTest, SlidersReachTheirEndsExactlyAndShowTheirFormats) {
    EXPECT_EQ(shown("Zoom time (each way)"), "0.40 s");
    EXPECT_EQ(shown("Overlap window size"), "60%");

    QSlider* gap = child<QSlider>("Gap between tiles");
    gap->setValue(gap->maximum());
    EXPECT_EQ(SettingsStore::read().gap, 30.0);
    EXPECT_EQ(shown("Gap between tiles"), "30 pt");

    QSlider* overlap = child<QSlider>("Overlap window size");
    overlap->setValue(overlap->minimum());
    EXPECT_EQ(SettingsStore::read().cascadeSize, 0.3);
    EXPECT_EQ(shown("Overlap window size"), "30%");
    // Position 15 must give the very double written as 0.45; a result off in its last bit fails
    // the comparison.
    overlap->setValue(15);
    EXPECT_EQ(SettingsStore::read().cascadeSize, 0.45);

    QSlider* zoom = child<QSlider>("Zoomed size");
    zoom->setValue(zoom->maximum());
    EXPECT_EQ(SettingsStore::read().zoomFraction, 0.98);
    EXPECT_EQ(shown("Zoomed size"), "98%");
}

TEST_F(SettingsWindowTest, ARefusedSaveIsShownAndTheNextGoodOneClearsIt) {
    // A settings file that is a link cannot be written.
    const QString file = dataPath("settings.json");
    const QString elsewhere = home->path() + "/elsewhere.json";
    // The real file is moved aside and a link put in its place, so reading still works while
    // writing is refused.
    QFile::rename(file, elsewhere);
    ASSERT_TRUE(QFile::link(elsewhere, file));
    QSlider* gap = child<QSlider>("Gap between tiles");
    gap->setValue(gap->maximum());
    EXPECT_TRUE(saveError()->isVisibleTo(window));
    EXPECT_TRUE(saveError()->text().startsWith("Could not save: could not write "));
    EXPECT_EQ(shown("Gap between tiles"), "6 pt");  // back to the value in force
    EXPECT_EQ(SettingsStore::read().gap, 6.0);

    // `QFile::rename` does not replace an existing file, so the link has to go first. Removing it
    // leaves the file it points to alone.
    QFile::remove(file);
    QFile::rename(elsewhere, file);
    // Works only because the refused save moved the slider back from its maximum: `setValue` with
    // the value already held emits no change, and nothing would be saved.
    gap->setValue(gap->maximum());
    EXPECT_FALSE(saveError()->isVisibleTo(window));
    EXPECT_EQ(SettingsStore::read().gap, 30.0);
}

TEST_F(SettingsWindowTest, TheWindowIsReusedWithValuesReloaded) {
    window->close();
    SettingsStore::update([](Settings& s) { s.gap = 12; });  // as a command would
    SettingsWindow::present();
    // Closing does not destroy the window, so pointers taken before remain good for the window
    // shown again.
    EXPECT_EQ(SettingsWindow::existing(), window);
    EXPECT_EQ(shown("Gap between tiles"), "12 pt");
}

TEST_F(SettingsWindowTest, TheShareSwitchIsTheConsentAndOffDeletesTheCounts) {
    QCheckBox* share = child<QCheckBox>("Share usage counts with Brackwen");
    ASSERT_TRUE(share->isEnabled());
    EXPECT_FALSE(share->isChecked());
    // While the question is unanswered, the menu's first row offers it; either answer given
    // through the switch settles it.
    EXPECT_EQ(StatusMenu::rows().at(0).title, "Help Improve Gridmoor…");

    // Counts are put in place before the first click, so the test can tell that switching on keeps
    // them and switching off deletes them.
    writeData("usage.json", R"({"2025-03-01":{"fit_windows":1}})");
    share->click();
    EXPECT_EQ(UsageConsent::answer(), true);
    EXPECT_TRUE(dataExists("usage.json"));
    EXPECT_NE(StatusMenu::rows().at(0).title, "Help Improve Gridmoor…");

    share->click();
    EXPECT_EQ(UsageConsent::answer(), false);
    EXPECT_FALSE(dataExists("usage.json"));

    // Shown again, it reads the answer afresh.
    Preferences::setShareUsage(true);
    window->hide();
    SettingsWindow::present();
    // `share` is still the checkbox found at the start: presenting again updates it in place.
    EXPECT_TRUE(share->isChecked());
}

TEST_F(SettingsWindowTest, TheAutomaticUpdateSwitchIsTheFrameworksOwnSetting) {
    test::ScriptedUpdateUi::Log shown;
    const QString file = home->path() + "/updates.ini";
    // The updater's settings go to a file in the test's own home, which the test can then read for
    // itself.
    Updater::shared().start([&](update::UpdateConfig& c) { c.settingsFile = file; },
                            std::make_unique<test::ScriptedUpdateUi>(shown));
    // The fixture presented the window before the updater was started, so it is presented again to
    // pick up the new state.
    SettingsWindow::present();
    auto* box = child<QCheckBox>("Check for updates automatically");
    EXPECT_TRUE(box->isEnabled());
    EXPECT_TRUE(box->isChecked());
    box->click();
    EXPECT_FALSE(Updater::shared().automaticChecks());
    // A fresh UpdateSettings reads the file itself, which shows that the click was saved and not
    // only held in memory.
    EXPECT_FALSE(update::UpdateSettings(file, "updates").automaticChecks());

    // Read again each time the window appears, whoever changed it.
    window->close();
    Updater::shared().setAutomaticChecks(true);
    SettingsWindow::present();
    EXPECT_TRUE(box->isChecked());
}

// Without window access the window says why, as the menu does, above whichever tab is open, and
// its button gives the menu's explanation; the line goes once access is there.
TEST_F(SettingsWindowTest, MissingWindowAccessIsShownWithItsReasonAndExplained) {
    // Searches directly because `child` would record a failure for a widget that is rightly
    // absent.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->findChild<QLabel*>("windowAccess"), nullptr);

    test::ScriptedPromptUi prompts;
    desk.setTrusted(false);
    desk.setAccessProblem({"Extension Off", "the extension is off", "Turn it on", "Like so."});
    // The window takes up the changed access state when it is presented, hence the hide and
    // present around each change.
    window->hide();
    SettingsWindow::present();
    auto* reason = child<QLabel>("windowAccess");
    auto* explain = child<QPushButton>("explainWindowAccess");
    ASSERT_TRUE(reason && explain);
    EXPECT_EQ(reason->text(), "Window Access Unavailable (Extension Off)");
    const auto rows = StatusMenu::rows();
    // The menu row is the same sentence with an ellipsis added, so the two texts cannot drift
    // apart unnoticed.
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const MenuRow& row) {
        return row.title == reason->text().toStdString() + "…";
    }));
    EXPECT_TRUE(reason->isVisibleTo(window));
    testing::expectNamedAsShown(window, QStringLiteral("without window access"));

    // Still there while the file is broken and only its error shows.
    writeData("settings.json", "{");
    SettingsStore::load();
    window->hide();
    SettingsWindow::present();
    EXPECT_NE(child<QLabel>("windowAccess"), nullptr);
    SettingsStore::reset();

    child<QPushButton>("explainWindowAccess")->click();
    // The button asks for access once and then warns with the last two of the four texts given to
    // `setAccessProblem`; the first was the reason shown in the label.
    EXPECT_EQ(desk.trustRequests(), 1);
    ASSERT_EQ(prompts.warned.size(), 1u);
    EXPECT_EQ(prompts.warned[0], (std::pair<std::string, std::string>{"Turn it on", "Like so."}));

    desk.setTrusted(true);
    window->hide();
    SettingsWindow::present();
    // The label is removed through a deferred deletion, so without this it could still be found
    // although it is on its way out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->findChild<QLabel*>("windowAccess"), nullptr);
}

// Offscreen, as on a desktop without a tray, starting says where the menu is (the notice only
// the first time), and the settings window carries the whole menu.
TEST_F(SettingsWindowTest, WithoutATrayStartingSaysWhereTheMenuIsWhichTheWindowHolds) {
    ASSERT_FALSE(trayAvailable());
    test::ScriptedPromptUi prompts;
    // Each round makes a new TrayMenu, so only the stored preference can tell the second start
    // that the notice was shown. The log line is expected twice, the notice once.
    for (int start = 0; start < 2; ++start) {
        TrayMenu tray;
        tray.start();
    }
    const std::string line =
        "Gridmoor: this desktop has no system tray, so Gridmoor shows no icon; start Gridmoor "
        "again (from the application grid, or gridmoor in a terminal) to open its settings and "
        "its menu. Hotkeys and gridmoor:// commands work meanwhile";
    EXPECT_EQ(std::count(desk.logLines().begin(), desk.logLines().end(), line), 2);
    ASSERT_EQ(prompts.informed.size(), 1u);
    EXPECT_EQ(prompts.informed[0].first, "Gridmoor has no icon in the top bar");
    EXPECT_NE(prompts.informed[0].second.find("start Gridmoor again: from the application grid, "
                                              "or with gridmoor in a terminal"),
              std::string::npos);
    EXPECT_TRUE(Preferences::noTrayNoticeShown());

    auto* button = child<QPushButton>("gridmoorMenu");
    ASSERT_TRUE(button && button->menu());
    EXPECT_TRUE(button->isVisibleTo(window));
    // The signal stands in for opening the menu, so rows filled in at that moment are there
    // without a popup on screen.
    emit button->menu()->aboutToShow();
    QStringList rows;
    // An action's text may carry its shortcut after a tab; only the part before it is the title.
    // Separators are left out here and in the expected list, so the two compare row by row.
    for (QAction* action : button->menu()->actions())
        if (!action->isSeparator()) rows << action->text().section(u'\t', 0, 0);
    QStringList expected;
    for (const MenuRow& row : StatusMenu::rows())
        if (row.kind != MenuRow::Kind::separator) expected << QString::fromStdString(row.title);
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(rows.contains("Quit Gridmoor"));
}

TEST_F(SettingsWindowTest, ABrokenFileShowsOnlyItsError) {
    writeData("settings.json", "{");
    SettingsStore::load();
    SettingsWindow::present();
    auto* stack = window->findChild<QStackedWidget*>();
    ASSERT_NE(stack, nullptr);
    // The stack's current page must itself be a label. If the tabs were showing, the cast would
    // give null and the test would stop here.
    auto* text = qobject_cast<QLabel*>(stack->currentWidget());
    ASSERT_NE(text, nullptr);
    // Only the start is compared, since details of the JSON error may follow.
    EXPECT_TRUE(text->text().startsWith(
        "settings.json could not be read:\nsettings.json: the file is not valid JSON"));
    SettingsStore::reset();
}

TEST_F(SettingsWindowTest, TheKeyRecorderTakesRefusesClearsAndCancels) {
    ASSERT_EQ(desk.hotKeys().size(), 8u);
    QTest::mouseClick(recorder("fit"), Qt::LeftButton);
    EXPECT_EQ(recorder("fit")->text(), "Press keys…");
    // Registered hotkeys would be taken by the desktop before the window saw them, so all eight
    // are released while a recording runs.
    EXPECT_TRUE(desk.hotKeys().empty());  // the keys reach the window

    // Meta on its own is written "cmd" and refused for lack of a second modifier. The recording
    // stays open after a refusal, which is why the next key press is taken without another click.
    QTest::keyClick(window, Qt::Key_1, Qt::MetaModifier);
    EXPECT_EQ(child<QLabel>("refusal")->text().toStdString(),
              "\"cmd+1\": needs ctrl or opt (or cmd+shift)");
    QTest::keyClick(window, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    EXPECT_EQ(SettingsStore::read().hotkeys.at("fit"), "ctrl+opt+cmd+1");
    // The stored text and the shown text use different names for the same keys: "opt" is shown as
    // Alt and "cmd" as Super.
    EXPECT_EQ(recorder("fit")->text(), "Ctrl+Alt+Super+1");
    EXPECT_EQ(desk.hotKeys().size(), 8u);  // registered again

    QTest::mouseClick(recorder("undo"), Qt::LeftButton);
    // Escape ends the recording and leaves the binding as it was, whereas Delete below removes the
    // binding.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(SettingsStore::read().hotkeys.at("undo"), "ctrl+opt+cmd+z");
    QTest::mouseClick(recorder("undo"), Qt::LeftButton);
    QTest::keyClick(window, Qt::Key_Delete);
    EXPECT_FALSE(SettingsStore::read().hotkeys.contains("undo"));
    EXPECT_EQ(recorder("undo")->text(), "Click to record");
    // One fewer than before, because a command without a binding registers nothing.
    EXPECT_EQ(desk.hotKeys().size(), 7u);

    // Focus that leaves the window ends a recording and gives the hotkeys back.
    QTest::mouseClick(recorder("fit"), Qt::LeftButton);
    EXPECT_TRUE(desk.hotKeys().empty());
    window->hide();
    EXPECT_FALSE(KeyRecording::shared().key);
    // Seven and not eight: "undo" was cleared above, and giving the hotkeys back does not restore
    // it.
    EXPECT_EQ(desk.hotKeys().size(), 7u);
}

TEST_F(SettingsWindowTest, GroupsAreCreatedWithALiveCheckAndEdited) {
    auto* name = child<QLineEdit>("newGroup");
    // The slash makes the name unacceptable, so Create must be disabled while the text is still
    // being typed.
    QTest::keyClicks(name, " a/b");
    QApplication::processEvents();
    QPushButton* create = nullptr;
    // Without this, the loop below could settle on a Create button that is about to be deleted, as
    // it keeps the last match.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->text() == "Create") create = b;
    ASSERT_NE(create, nullptr);
    EXPECT_FALSE(create->isEnabled());
    name->setText(" Work ");
    EXPECT_TRUE(create->isEnabled());
    QTest::mouseClick(create, Qt::LeftButton);
    // Typed as " Work " and stored as "Work": the spaces around a name are trimmed.
    EXPECT_TRUE(SettingsStore::read().groups.contains("Work"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bool warned = false;
    // The new group is empty, so its row has to show the warning about needing two apps.
    for (QLabel* l : window->findChildren<QLabel*>())
        if (l->text() == "Add at least two apps") warned = true;
    EXPECT_TRUE(warned);
}

TEST_F(SettingsWindowTest, OtherAppListsTheInstalledApplicationsWithAFilter) {
    desk.addInstalledApp("org.example.Mail",
                         {"/usr/share/applications/org.example.Mail.desktop", "Mail"});
    desk.addInstalledApp("org.example.Maps",
                         {"/usr/share/applications/org.example.Maps.desktop", "Maps"});
    desk.addInstalledApp("org.example.Paint",
                         {"/usr/share/applications/org.example.Paint.desktop", "Paint"});
    // Stays -1 if the timer's code never reaches the list, which is then distinct from a filter
    // that hides every row.
    int visible = -1;
    // `pick()` blocks in the dialog's own event loop, so the steps are queued beforehand and run
    // once that loop is turning. The filter "map" finds "Maps" whatever the case; "Mail" and
    // "Paint" are hidden.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>("filter")->setText("map");
        auto* list = dialog->findChild<QListWidget*>("apps");
        visible = 0;
        for (int row = 0; row < list->count(); ++row) {
            if (!list->item(row)->isHidden()) {
                ++visible;
                // The row is made current because the button adds the selected application.
                list->setCurrentRow(row);
            }
        }
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == "Add to Group") b->click();
    });
    EXPECT_EQ(AppChooser::pick(window), "org.example.Maps");
    EXPECT_EQ(visible, 1);

    // Closing the dialog without choosing gives no value, as distinct from an empty identifier.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(AppChooser::pick(window), std::nullopt);
}

TEST_F(SettingsWindowTest, ScreenReadersHearEveryControlUnderItsShownLabelWithItsValue) {
    fillGroupsAndArrangements();
    std::set<QString> labels;
    // `expectNamedAsShown` does the checking and returns the controls it visited; their labels are
    // gathered so the end of the test can prove that the walk got to them.
    const auto walk = [&](QWidget* shown, const QString& where) {
        for (QWidget* control : testing::expectNamedAsShown(shown, where))
            labels.insert(testing::shownLabel(control));
    };

    // The dialogs the window opens, walked while they show.
    const std::pair<const char*, std::function<void()>> dialogs[] = {
        {"the app chooser", [&] { AppChooser::pick(window); }},
        {"the Delete Group alert",
         [&] {
             for (QPushButton* b : window->findChildren<QPushButton*>())
                 if (b->text() == "Delete Group") b->click();
         }},
    };
    for (const auto& [name, open] : dialogs) {
        bool shown = false;
        // `name` is copied through an init capture, since lambdas could not capture a structured
        // binding directly before C++20.
        QTimer::singleShot(0, [&, name = name] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr) << name;
            shown = true;
            walk(dialog, QString::fromUtf8(name));
            // Closing ends the dialog's event loop, which lets the blocked `open()` return.
            dialog->close();
        });
        open();
        // Catches an opener that shows nothing: the walk would then have been skipped without any
        // failure.
        EXPECT_TRUE(shown) << name;
    }

    // Every tab, as opened and with a recorder showing its refusal.
    auto* tabs = window->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    // The refusing state comes second because it leaves a recording open, which would spoil the
    // "as opened" walk.
    const std::pair<const char*, std::function<void()>> states[] = {
        {"as opened", [] {}},
        {"refusing a recorded key",
         [&] {
             QTest::mouseClick(recorder("fit"), Qt::LeftButton);
             QTest::keyClick(window, Qt::Key_1, Qt::MetaModifier);
         }},
    };
    for (const auto& [state, enter] : states) {
        enter();
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            // Rows replaced on the way here are dropped first, so the walk does not meet widgets
            // that are no longer part of the tab.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            walk(window, QStringLiteral("%1, %2 tab").arg(state, tabs->tabText(tab)));
        }
    }

    // The walk reached the kinds of rows there are, the '&' among them.
    for (const char* label : {"Gap between tiles", "Act on Whole App Group", "Fit Windows",
                              "\"Work & Play\" (org.example.Editor)", "Hotkeys", "Remove", "Name",
                              "Installed apps", "Delete"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(label))) << label;
}

TEST_F(SettingsWindowTest, ASlidersSpokenValueIsTheRowsAndFollowsIt) {
    const auto heard = [](QSlider* slider) {
        return QAccessible::queryAccessibleInterface(slider);
    };
    QSlider* gap = child<QSlider>("Gap between tiles");
    EXPECT_EQ(heard(gap)->text(QAccessible::Value), "6 pt");
    QAccessibleValueInterface* value = heard(gap)->valueInterface();
    ASSERT_NE(value, nullptr);
    // In the row's units, not the slider's steps.
    EXPECT_EQ(value->currentValue().toDouble(), 6.0);
    EXPECT_EQ(value->minimumValue().toDouble(), 0.0);
    EXPECT_EQ(value->maximumValue().toDouble(), 30.0);
    EXPECT_EQ(value->minimumStepSize().toDouble(), 0.5);
    // The route a screen reader uses to move a slider: the value is given in points, and it must
    // be saved and shown just like a drag.
    value->setCurrentValue(13.0);
    EXPECT_EQ(SettingsStore::read().gap, 13.0);
    EXPECT_EQ(shown("Gap between tiles"), "13 pt");
    EXPECT_EQ(heard(gap)->text(QAccessible::Value), "13 pt");
    // A setting between the steps (a command may write one) is heard as the row rounds it.
    SettingsStore::update([](Settings& s) { s.gap = 6.7; });
    SettingsWindow::present();
    EXPECT_EQ(shown("Gap between tiles"), "7 pt");
    EXPECT_EQ(heard(gap)->text(QAccessible::Value), "7 pt");
    // The text is rounded to "7 pt" like the row, but the numeric value stays at the stored 6.7.
    EXPECT_EQ(heard(gap)->valueInterface()->currentValue().toDouble(), 6.7);

    // The number a row shows ("12 pt", "60%", "0.40 s") and half its last digit.
    const auto rowNumber = [](const QString& row) {
        const QString digits = row.section(' ', 0, 0).remove('%');
        const qsizetype dot = digits.indexOf('.');
        const int decimals = dot < 0 ? 0 : static_cast<int>(digits.size() - dot - 1);
        return std::pair{digits.toDouble(), 0.5 * std::pow(10.0, -decimals) + 1e-9};
    };
    // Takes whatever sliders the window has, so a new one is covered without being listed here.
    for (QSlider* slider : window->findChildren<QSlider*>()) {
        const std::string name = slider->objectName().toStdString();
        // Both ends and the middle, the last by integer division.
        for (const int position :
             {slider->minimum(), slider->maximum(), (slider->minimum() + slider->maximum()) / 2}) {
            slider->setValue(position);
            const QString row = shown(slider->objectName());
            EXPECT_EQ(heard(slider)->text(QAccessible::Value).toStdString(), row.toStdString())
                << name;
            const auto [number, halfDigit] = rowNumber(row);
            // Row text and spoken number agree only to the digits shown, hence the margin: 6.7
            // beside "7 pt" differs by 0.3, within 0.5. Percentages must also be reported as 60
            // and not as 0.6, or they would miss by far.
            EXPECT_NEAR(heard(slider)->valueInterface()->currentValue().toDouble(), number,
                        halfDigit)
                << name << " at " << row.toStdString();
        }
    }
}

}  // namespace
}  // namespace gridmoor

// Supplies its own entry point because widgets need a QApplication that lives as long as the tests
// run. GoogleTest goes first to take its own flags out of the arguments, and the platform must be
// chosen before the application object is made, since its constructor loads the platform plugin.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Widgets without a display, also when the tests are only being listed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
