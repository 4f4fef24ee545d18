// The real update windows on Qt's offscreen platform: in front, plain text, one answer each, and
// what a screen reader hears in them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <utility>

#include "support/AccessibleWalk.h"
#include "update/UpdateUi.h"

namespace gridmoor::update {
namespace {

// Drives the UI from makeQtUpdateUi through its own interface, then looks at the widgets it put
// up. Windows are found by object name among the visible top-level widgets and buttons by their
// exact text, and clicks come back through callbacks that the tests record. Each test gets a fresh
// UI from the fixture, while the one QApplication made in main serves them all and has to outlive
// them.
QWidget* window(const QString& name) {
    // A widget given to deleteLater stays in the top-level list until its DeferredDelete event is
    // handled. No event loop runs between the steps of a test, so the event is delivered here, or
    // a closed window could still turn up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible()) return w;
    }
    return nullptr;
}

// A miss is recorded as a failure but does not stop the test, and the result is then null. Callers
// that click at once rely on the button being there.
QPushButton* button(QWidget* w, const QString& text) {
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        if (b->text() == text) return b;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

QString labels(QWidget* w) {
    QStringList texts;
    for (QLabel* label : w->findChildren<QLabel*>())
        texts << label->text();
    // The line break keeps the end of one label from running into the start of the next and
    // matching by accident.
    return texts.join('\n');
}

class QtUpdateUiTest : public ::testing::Test {
  protected:
    UpdateOffer offer() {
        UpdateOffer o;
        o.appName = "Example";
        o.version = "0.2.0";
        o.currentVersion = "0.1.0";
        o.notes = "<b>Faster</b> fits";
        return o;
    }

    std::unique_ptr<UpdateUi> ui = makeQtUpdateUi();
    std::vector<UpdateChoice> answers;
};

TEST_F(QtUpdateUiTest, TheUpdateWindowOpensInFrontAndAnswersOnce) {
    ui->showUpdate(offer(), [&](UpdateChoice c) { answers.push_back(c); });
    QWidget* shown = window("updateFound");
    ASSERT_NE(shown, nullptr);
    // Activation arrives as an event, so the test waits for it instead of asking once.
    EXPECT_TRUE(QTest::qWaitForWindowActive(shown));
    EXPECT_TRUE(labels(shown).contains("Example 0.2.0 is now available (you have 0.1.0)"));
    // The notes are shown as written, never as markup.
    EXPECT_EQ(shown->findChild<QPlainTextEdit*>("notes")->toPlainText(), "<b>Faster</b> fits");
    for (const char* text : {"Install Update", "Remind Me Later", "Skip This Version"})
        EXPECT_NE(button(shown, text), nullptr);

    button(shown, "Install Update")->click();
    // Comparing the whole list checks the choice and also that it was given just once.
    EXPECT_EQ(answers, std::vector{UpdateChoice::install});
    EXPECT_EQ(window("updateFound"), nullptr);
}

TEST_F(QtUpdateUiTest, ClosingTheUpdateWindowIsRemindMeLater) {
    ui->showUpdate(offer(), [&](UpdateChoice c) { answers.push_back(c); });
    window("updateFound")->close();
    // Destroying the window must not answer a second time, so the pending deletion is carried out
    // before the answers are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(answers, std::vector{UpdateChoice::remindLater});

    ui->showUpdate(offer(), [&](UpdateChoice c) { answers.push_back(c); });
    button(window("updateFound"), "Skip This Version")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The list spans both windows: the click on Skip must not be followed by the remindLater that
    // closing alone would give. The inner parentheses keep the comma in the braces from splitting
    // the macro's arguments.
    EXPECT_EQ(answers, (std::vector{UpdateChoice::remindLater, UpdateChoice::skip}));
}

TEST_F(QtUpdateUiTest, ProgressFollowsTheDownloadAndCancelAsksToStop) {
    int cancels = 0;
    const qint64 total = 10 * 1024 * 1024;
    ui->showProgress("Downloading Example 0.2.0", 0, total, [&] { ++cancels; });
    // The second call has to update the open window, and although two callbacks were handed over,
    // one click may count only one cancel.
    ui->showProgress("Downloading Example 0.2.0", total / 2, total, [&] { ++cancels; });
    QWidget* shown = window("progress");
    ASSERT_NE(shown, nullptr);
    auto* bar = shown->findChild<QProgressBar*>("bar");
    // Only the ratio is checked, so the bar may use a scale of its own instead of bytes; 500 of
    // 1000 would pass as well.
    EXPECT_EQ(bar->value() * 2, bar->maximum());
    button(shown, "Cancel")->click();
    EXPECT_EQ(cancels, 1);
    ui->closeProgress();
    EXPECT_EQ(window("progress"), nullptr);
}

TEST_F(QtUpdateUiTest, MessagesAreOneWindowAtATimeInPlainText) {
    ui->showUpToDate("Example", "0.1.0");
    // The cast gives null for a missing window and for one of another class, so the assertion
    // below covers both.
    auto* box = qobject_cast<QMessageBox*>(window("message"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowActive(box));
    EXPECT_EQ(box->text(),
              "You're up to date!\n\nExample 0.1.0 is currently the newest version "
              "available.");

    ui->showError("The update server answered <i>503</i>.");
    // The first message was not dismissed. The lookup by the same name has to find the error now,
    // or the text check below fails.
    box = qobject_cast<QMessageBox*>(window("message"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_TRUE(box->text().endsWith("The update server answered <i>503</i>."));

    std::vector<bool> relaunch;
    ui->showInstalled("Example 0.2.0 is installed", [&](bool now) { relaunch.push_back(now); });
    box = qobject_cast<QMessageBox*>(window("message"));
    button(box, "Relaunch")->click();
    EXPECT_EQ(relaunch, std::vector{true});
}

TEST_F(QtUpdateUiTest, ScreenReadersHearEveryControlUnderItsShownLabel) {
    // Each row pairs an object name with the call that opens that window. The last two share a
    // name, so the second message has to take the place of the first.
    const std::pair<const char*, std::function<void()>> windows[] = {
        {"updateFound", [&] { ui->showUpdate(offer(), [](UpdateChoice) {}); }},
        {"progress", [&] { ui->showProgress("Downloading Example 0.2.0", 5, 10, [] {}); }},
        {"message", [&] { ui->showError("The update server answered 503."); }},
        {"message", [&] { ui->showInstalled("Example 0.2.0 is installed", [](bool) {}); }},
    };
    for (const auto& [name, open] : windows) {
        open();
        QWidget* shown = window(QString::fromLatin1(name));
        ASSERT_NE(shown, nullptr) << name;
        // The result must not be empty, or a window in which nothing was found to check would
        // pass.
        EXPECT_GE(testing::expectNamedAsShown(shown, QString::fromLatin1(name)).size(), 1u) << name;
    }
    ui->closeProgress();
}

}  // namespace
}  // namespace gridmoor::update

// Google Test takes its own flags out of argv before Qt reads the rest. The platform has to be set
// before QApplication is constructed, because Qt loads its platform plugin there.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Widgets without a display, also when the tests are only being listed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
