// The real prompt dialogs, driven on Qt's offscreen platform as a user would and as a screen
// reader hears them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <set>

#include "app/base/ModalGate.h"
#include "app/prompts/Prompt.h"
#include "support/AccessibleWalk.h"

namespace gridmoor {
namespace {

// Runs `step` on the modal dialog once one is showing.
void whenModal(std::function<void(QWidget*)> step) {
    // A prompt blocks its caller in an event loop of its own, so the step has to be queued before
    // the prompt is opened and runs inside that loop. If no dialog is visible yet, the step is
    // queued again after another 5 ms; the lambda is mutable so that the step can be moved on to
    // the next try.
    QTimer::singleShot(5, [step = std::move(step)]() mutable {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible()) {
            whenModal(std::move(step));
            return;
        }
        step(dialog);
    });
}

// Finds a button by its exact text. ADD_FAILURE is used because the ASSERT macros can only return
// from functions without a result.
QPushButton* button(QWidget* dialog, const QString& text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->text() == text) return b;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

QStringList buttonTexts(QWidget* dialog) {
    QStringList texts;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        texts << b->text();
    // Sorted because the order of buttons may differ with the style; expected lists must be in
    // sorted order as well.
    texts.sort();
    return texts;
}

// No value from a check means that the name is accepted; a value is the refusal to show.
const Prompt::Check acceptAll = [](const std::string&) { return std::optional<std::string>{}; };

// What the dialog shows is copied out by the step while it is open and compared after ask() has
// returned, when its widgets may be gone.
TEST(QtPromptUi, AskShowsTheQuestionAndReturnsTheTrimmedText) {
    QLineEdit* seen = nullptr;
    QStringList buttons;
    QString message;
    whenModal([&](QWidget* dialog) {
        buttons = buttonTexts(dialog);
        message = dialog->findChild<QLabel*>("message")->text();
        seen = dialog->findChild<QLineEdit*>("name");
        EXPECT_EQ(seen->text(), "Old");
        EXPECT_EQ(seen->size(), QSize(280, 24));
        // The field has the focus from the start, so the user can type without clicking first.
        EXPECT_EQ(dialog->focusWidget(), seen);
        seen->setText("  Work  ");
        button(dialog, "OK")->click();
    });
    EXPECT_EQ(Prompt::ask("Rename App Group \"Old\"", "Old", acceptAll), "Work");
    EXPECT_EQ(message, "Rename App Group \"Old\"");
    EXPECT_EQ(buttons, (QStringList{"Cancel", "OK"}));
}

TEST(QtPromptUi, ARefusalStaysOpenWithTheTypedTextAndTheMessage) {
    QString keptText;
    QString shown;
    whenModal([&](QWidget* dialog) {
        // The label exists from the start but is hidden until there is a refusal to show.
        EXPECT_FALSE(dialog->findChild<QLabel*>("informative")->isVisible());
        dialog->findChild<QLineEdit*>("name")->setText("Work");
        button(dialog, "OK")->click();
        // Queued only after the first "OK", from inside the first step. Queued up front, both
        // steps could meet the dialog before anything had been refused. This one finds the field
        // still holding "Work" and the message visible.
        whenModal([&](QWidget* again) {
            keptText = again->findChild<QLineEdit*>("name")->text();
            auto* informative = again->findChild<QLabel*>("informative");
            shown = informative->isVisible() ? informative->text() : QString();
            again->findChild<QLineEdit*>("name")->setText("Home");
            button(again, "OK")->click();
        });
    });
    EXPECT_EQ(Prompt::ask("Save Arrangement", "", Prompt::name({"Work"})), "Home");
    EXPECT_EQ(keptText, "Work");
    EXPECT_EQ(shown, "\"Work\" exists already.");
}

// Text is typed before "Cancel" to show that it is dropped, and that the result is no value rather
// than an empty name.
TEST(QtPromptUi, AskCancelledGivesNothing) {
    whenModal([](QWidget* dialog) {
        dialog->findChild<QLineEdit*>("name")->setText("Work");
        button(dialog, "Cancel")->click();
    });
    EXPECT_EQ(Prompt::ask("New App Group name", "", acceptAll), std::nullopt);
}

TEST(QtPromptUi, ConfirmIsTrueOnlyForDelete) {
    QStringList buttons;
    QString text;
    whenModal([&](QWidget* dialog) {
        buttons = buttonTexts(dialog);
        text = static_cast<QMessageBox*>(dialog)->text();
        // The default button is the harmless one, so pressing Return by habit deletes nothing.
        EXPECT_TRUE(button(dialog, "Cancel")->isDefault());
        button(dialog, "Delete")->click();
    });
    EXPECT_TRUE(Prompt::confirm("Delete \"Work\"?"));
    EXPECT_EQ(text, "Delete \"Work\"?");
    EXPECT_EQ(buttons, (QStringList{"Cancel", "Delete"}));

    whenModal([](QWidget* dialog) { button(dialog, "Cancel")->click(); });
    EXPECT_FALSE(Prompt::confirm("Delete \"Work\"?"));

    whenModal([](QWidget* dialog) {
        // Sent straight to the dialog, so the key needs no active window. sendEvent() delivers at
        // once and does not take ownership, which is why the event may live on the stack.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog, &escape);
    });
    EXPECT_FALSE(Prompt::confirm("Delete \"Work\"?"));
}

// Unlike confirm(), the first answer is the default here, so Return gives true. The second button
// and Escape both give false.
TEST(QtPromptUi, ChooseIsTrueOnlyForTheFirstAnswerWhichIsTheDefault) {
    QString informative;
    whenModal([&](QWidget* dialog) {
        informative = static_cast<QMessageBox*>(dialog)->informativeText();
        EXPECT_EQ(buttonTexts(dialog), (QStringList{"Don't Share", "Share Counts"}));
        EXPECT_TRUE(button(dialog, "Share Counts")->isDefault());
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(dialog, &enter);
    });
    EXPECT_TRUE(Prompt::choose("Help?", "Counts.\n\nNever titles.", "Share Counts", "Don't Share"));
    EXPECT_EQ(informative, "Counts.\n\nNever titles.");

    whenModal([](QWidget* dialog) { button(dialog, "Don't Share")->click(); });
    EXPECT_FALSE(Prompt::choose("Help?", "", "Share Counts", "Don't Share"));

    whenModal([](QWidget* dialog) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog, &escape);
    });
    EXPECT_FALSE(Prompt::choose("Help?", "", "Share Counts", "Don't Share"));
}

// A notice returns at once and leaves nothing held: it shows, not modal, until its "OK" closes it.
TEST(QtPromptUi, InformShowsANoticeThatHoldsNothingUp) {
    Prompt::inform("No icon", "Start it again.");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(ModalGate::held());
    // A notice is not modal, so whenModal() would never find it; it is looked up among the
    // top-level windows by object name instead. The cast in the last return gives both returns of
    // the lambda the same type.
    auto* notice = qobject_cast<QMessageBox*>([] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "notice" && w->isVisible()) return w;
        return static_cast<QWidget*>(nullptr);
    }());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), "No icon");
    EXPECT_EQ(notice->informativeText(), "Start it again.");
    EXPECT_EQ(notice->icon(), QMessageBox::Information);
    EXPECT_EQ(buttonTexts(notice), (QStringList{"OK"}));
    // The pointer turns null when the box is destroyed, so the last check can tell a deleted
    // notice from one that is only hidden.
    const QPointer<QMessageBox> gone(notice);
    button(notice, "OK")->click();
    // Deferred deletions normally wait for an event loop, and none is running here, so they are
    // asked for by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}

// Walks the next dialog that shows, keeping the labels of its controls, then answers it with
// Escape.
void walkThenEscape(const QString& where, std::set<QString>& labels) {
    // The step runs after this function has returned: `where` is captured by value for that
    // reason, while `labels` is a reference and must outlive the prompt.
    whenModal([where, &labels](QWidget* dialog) {
        for (QWidget* control : testing::expectNamedAsShown(dialog, where))
            labels.insert(testing::shownLabel(control));
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog, &escape);
    });
}

// Each walk is queued just before the prompt it belongs to. All labels gather in one set, and the
// final loop looks for known ones, so walks that found no controls could not pass unnoticed.
TEST(QtPromptUi, ScreenReadersHearEveryControlUnderItsShownLabel) {
    std::set<QString> labels;
    walkThenEscape("confirm", labels);
    Prompt::confirm("Delete \"Work & Play\"?");
    // The question names the field; an '&' in it is no mnemonic.
    walkThenEscape("ask", labels);
    Prompt::ask("Rename App Group \"Work & Play\"", "Work & Play", acceptAll);
    whenModal([&labels](QWidget* dialog) {
        dialog->findChild<QLineEdit*>("name")->setText("Work");
        button(dialog, "OK")->click();
        // Queued after the refused "OK", so the walk covers the dialog with its message showing.
        walkThenEscape("ask after a refusal", labels);
    });
    Prompt::ask("Save Arrangement", "", Prompt::name({"Work"}));
    walkThenEscape("warn", labels);
    Prompt::warn("The page could not be opened", "No browser is set.");
    walkThenEscape("choose", labels);
    Prompt::choose("Help?", "Counts.", "Share Counts", "Don't Share");

    for (const char* label :
         {"Delete", "Rename App Group \"Work & Play\"", "Save Arrangement", "OK", "Share Counts"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(label))) << label;
}

}  // namespace
}  // namespace gridmoor

int main(int argc, char** argv) {
    // No display is needed, and none must be touched, to drive the dialogs.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform while this object is built, so the variable has to be set before it.
    // The object also has to outlive the tests, as widgets cannot exist without it.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
