// The settings window's real widgets on Qt's offscreen platform: sliders at their ends, refused
// saves, the error-only view, reuse, the key recorder and App Group edits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "app/base/Preferences.h"
#include "app/hotkeys/HotKeyBindings.h"
#include "app/menu/StatusMenu.h"
#include "app/settings/SettingsStore.h"
#include "app/settingsui/AppChooser.h"
#include "app/settingsui/KeyRecording.h"
#include "app/settingsui/SettingsModel.h"
#include "app/settingsui/SettingsWindow.h"
#include "app/support/SimFixture.h"
#include "app/updates/Updater.h"
#include "app/usage/UsageConsent.h"
#include "update/ScriptedUpdateUi.h"

namespace gridmoor {
namespace {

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
        KeyRecording::shared().stop();
        window->hide();
    }

    // Rebuilt rows replace the old widgets through the event loop; let it finish first.
    template <typename T>
    T* child(const QString& name) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        T* found = window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QString shown(const QString& slider) {
        return child<QLabel>(slider + QStringLiteral(" value"))->text();
    }
    QLabel* saveError() { return child<QLabel>(QStringLiteral("saveError")); }
    // The recorder buttons are rebuilt after every change: look them up afresh.
    QPushButton* recorder(const char* key) {
        QApplication::processEvents();
        return child<QPushButton>(QString::fromLatin1(key));
    }

    SettingsWindow* window = nullptr;
};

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
    QFile::rename(file, elsewhere);
    ASSERT_TRUE(QFile::link(elsewhere, file));
    QSlider* gap = child<QSlider>("Gap between tiles");
    gap->setValue(gap->maximum());
    EXPECT_TRUE(saveError()->isVisibleTo(window));
    EXPECT_TRUE(saveError()->text().startsWith("Could not save: could not write "));
    EXPECT_EQ(shown("Gap between tiles"), "6 pt");  // back to the value in force
    EXPECT_EQ(SettingsStore::read().gap, 6.0);

    QFile::remove(file);
    QFile::rename(elsewhere, file);
    gap->setValue(gap->maximum());
    EXPECT_FALSE(saveError()->isVisibleTo(window));
    EXPECT_EQ(SettingsStore::read().gap, 30.0);
}

TEST_F(SettingsWindowTest, TheWindowIsReusedWithValuesReloaded) {
    window->close();
    SettingsStore::update([](Settings& s) { s.gap = 12; });  // as a command would
    SettingsWindow::present();
    EXPECT_EQ(SettingsWindow::existing(), window);
    EXPECT_EQ(shown("Gap between tiles"), "12 pt");
}

TEST_F(SettingsWindowTest, TheShareSwitchIsTheConsentAndOffDeletesTheCounts) {
    QCheckBox* share = child<QCheckBox>("Share usage counts with Brackwen");
    ASSERT_TRUE(share->isEnabled());
    EXPECT_FALSE(share->isChecked());
    EXPECT_EQ(StatusMenu::rows().at(0).title, "Help Improve Gridmoor…");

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
    EXPECT_TRUE(share->isChecked());
}

TEST_F(SettingsWindowTest, TheAutomaticUpdateSwitchIsTheFrameworksOwnSetting) {
    test::ScriptedUpdateUi::Log shown;
    const QString file = home->path() + "/updates.ini";
    Updater::shared().start([&](update::UpdateConfig& c) { c.settingsFile = file; },
                            std::make_unique<test::ScriptedUpdateUi>(shown));
    SettingsWindow::present();
    auto* box = child<QCheckBox>("Check for updates automatically");
    EXPECT_TRUE(box->isEnabled());
    EXPECT_TRUE(box->isChecked());
    box->click();
    EXPECT_FALSE(Updater::shared().automaticChecks());
    EXPECT_FALSE(update::UpdateSettings(file, "updates").automaticChecks());

    // Read again each time the window appears, whoever changed it.
    window->close();
    Updater::shared().setAutomaticChecks(true);
    SettingsWindow::present();
    EXPECT_TRUE(box->isChecked());
}

TEST_F(SettingsWindowTest, ABrokenFileShowsOnlyItsError) {
    writeData("settings.json", "{");
    SettingsStore::load();
    SettingsWindow::present();
    auto* stack = window->findChild<QStackedWidget*>();
    ASSERT_NE(stack, nullptr);
    auto* text = qobject_cast<QLabel*>(stack->currentWidget());
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().startsWith(
        "settings.json could not be read:\nsettings.json: the file is not valid JSON"));
    SettingsStore::reset();
}

TEST_F(SettingsWindowTest, TheKeyRecorderTakesRefusesClearsAndCancels) {
    ASSERT_EQ(desk.hotKeys().size(), 8u);
    QTest::mouseClick(recorder("fit"), Qt::LeftButton);
    EXPECT_EQ(recorder("fit")->text(), "Press keys…");
    EXPECT_TRUE(desk.hotKeys().empty());  // the keys reach the window

    QTest::keyClick(window, Qt::Key_1, Qt::MetaModifier);
    EXPECT_EQ(child<QLabel>("refusal")->text().toStdString(),
              "\"cmd+1\": needs ctrl or opt (or cmd+shift)");
    QTest::keyClick(window, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    EXPECT_EQ(SettingsStore::read().hotkeys.at("fit"), "ctrl+opt+cmd+1");
    EXPECT_EQ(recorder("fit")->text(), "Ctrl+Alt+Super+1");
    EXPECT_EQ(desk.hotKeys().size(), 8u);  // registered again

    QTest::mouseClick(recorder("undo"), Qt::LeftButton);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(SettingsStore::read().hotkeys.at("undo"), "ctrl+opt+cmd+z");
    QTest::mouseClick(recorder("undo"), Qt::LeftButton);
    QTest::keyClick(window, Qt::Key_Delete);
    EXPECT_FALSE(SettingsStore::read().hotkeys.contains("undo"));
    EXPECT_EQ(recorder("undo")->text(), "Click to record");
    EXPECT_EQ(desk.hotKeys().size(), 7u);

    // Focus that leaves the window ends a recording and gives the hotkeys back.
    QTest::mouseClick(recorder("fit"), Qt::LeftButton);
    EXPECT_TRUE(desk.hotKeys().empty());
    window->hide();
    EXPECT_FALSE(KeyRecording::shared().key);
    EXPECT_EQ(desk.hotKeys().size(), 7u);
}

TEST_F(SettingsWindowTest, GroupsAreCreatedWithALiveCheckAndEdited) {
    auto* name = child<QLineEdit>("newGroup");
    QTest::keyClicks(name, " a/b");
    QApplication::processEvents();
    QPushButton* create = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->text() == "Create") create = b;
    ASSERT_NE(create, nullptr);
    EXPECT_FALSE(create->isEnabled());
    name->setText(" Work ");
    EXPECT_TRUE(create->isEnabled());
    QTest::mouseClick(create, Qt::LeftButton);
    EXPECT_TRUE(SettingsStore::read().groups.contains("Work"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bool warned = false;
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
    int visible = -1;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>("filter")->setText("map");
        auto* list = dialog->findChild<QListWidget*>("apps");
        visible = 0;
        for (int row = 0; row < list->count(); ++row) {
            if (!list->item(row)->isHidden()) {
                ++visible;
                list->setCurrentRow(row);
            }
        }
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == "Add to Group") b->click();
    });
    EXPECT_EQ(AppChooser::pick(window), "org.example.Maps");
    EXPECT_EQ(visible, 1);

    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(AppChooser::pick(window), std::nullopt);
}

}  // namespace
}  // namespace gridmoor

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Widgets without a display, also when the tests are only being listed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
