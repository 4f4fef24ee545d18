// The update windows as Qt widgets: none blocks, each opens in front of other applications.
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Platform.h"
#include "update/UpdateUi.h"
#include "widgets/Accessible.h"

namespace gridmoor::update {
namespace {

// The application may have no window of its own in front, so its windows would otherwise open
// behind the application the user was working in.
void toFront(QWidget* window) {
    // Showing comes first, since only a visible window can be raised and become active.
    window->show();
    window->raise();
    window->activateWindow();
}

// Plain text is set explicitly because a label otherwise guesses the format and would render text
// that looks like markup. The label has no parent yet; the layout it is added to gives it one, and
// with that an owner.
QLabel* wrapped(const QString& text, const char* name) {
    auto* label = new QLabel(text);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

class QtUpdateUi final : public UpdateUi {
  public:
    // The windows have no parent widget, so this object owns them. A window that was already
    // deleted on closing left its QPointer null, and deleting null does nothing. Deleting an
    // unanswered update window calls its `answer` with `remindLater`, so that callback must still
    // be usable at this point.
    ~QtUpdateUi() override {
        for (QWidget* window : std::initializer_list<QWidget*>{update_, progress_, message_})
            delete window;
    }

    void showUpdate(const UpdateOffer& offer, std::function<void(UpdateChoice)> answer) override {
        if (!widgets()) return answer(UpdateChoice::remindLater);
        // Only one offer is open at a time. Deleting an unanswered earlier window emits its
        // `destroyed` signal, so the earlier caller receives `remindLater` before the new window
        // is built.
        delete update_;
        auto* dialog = new QDialog;
        update_ = dialog;
        dialog->setObjectName(QStringLiteral("updateFound"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowTitle(QStringLiteral("Software Update"));
        auto* column = new QVBoxLayout(dialog);
        auto* heading = wrapped(
            QStringLiteral("A new version of %1 is available!").arg(offer.appName), "heading");
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        column->addWidget(heading);
        column->addWidget(wrapped(QStringLiteral("%1 %2 is now available (you have %3). Would you "
                                                 "like to install it now?")
                                      .arg(offer.appName, offer.version, offer.currentVersion),
                                  "versions"));
        auto* notes = new QPlainTextEdit(offer.notes);
        notes->setObjectName(QStringLiteral("notes"));
        notes->setReadOnly(true);
        notes->setMinimumSize(420, 180);
        column->addWidget(Accessible::label(QStringLiteral("Release notes"), notes));
        column->addWidget(notes);
        auto* row = new QHBoxLayout;
        auto* skip = new QPushButton(QStringLiteral("Skip This Version"));
        auto* later = new QPushButton(QStringLiteral("Remind Me Later"));
        auto* install = new QPushButton(QStringLiteral("Install Update"));
        install->setDefault(true);
        row->addWidget(skip);
        row->addStretch();
        row->addWidget(later);
        row->addWidget(install);
        column->addLayout(row);

        // Closing the window is "Remind Me Later"; a button answers first and the close then
        // finds the answer given.
        auto answered = std::make_shared<bool>(false);
        // Each connection below holds its own copy of `give`, and the shared pointer makes them
        // all see one flag. The flag is set before `answer` runs, so if the callback itself causes
        // the window to be destroyed, no second answer follows.
        auto give = [answer, answered](UpdateChoice choice) {
            if (*answered) return;
            *answered = true;
            answer(choice);
        };
        QObject::connect(skip, &QPushButton::clicked, dialog, [dialog, give] {
            give(UpdateChoice::skip);
            dialog->close();
        });
        QObject::connect(later, &QPushButton::clicked, dialog, [dialog, give] {
            give(UpdateChoice::remindLater);
            dialog->close();
        });
        QObject::connect(install, &QPushButton::clicked, dialog, [dialog, give] {
            give(UpdateChoice::install);
            dialog->close();
        });
        // This covers every other end of the window: closed by the user, replaced by a new offer,
        // or deleted with this object. The dialog is already being torn down when it runs, so the
        // lambda may use only the callback and the flag, not the dialog.
        QObject::connect(dialog, &QObject::destroyed, [give] { give(UpdateChoice::remindLater); });
        toFront(dialog);
    }

    // Called repeatedly during a download: the first call builds the window, later ones only move
    // the bar. `title` and `cancel` are therefore taken from the first call and ignored
    // afterwards, until `closeProgress` has removed the window.
    void showProgress(const QString& title, qint64 received, qint64 total,
                      std::function<void()> cancel) override {
        if (!widgets()) return;
        if (!progress_) {
            auto* dialog = new QDialog;
            // Unlike the other windows, this one is not deleted on closing. If the user closes it,
            // it is merely hidden: `progress_` stays set, later calls update it unseen, `cancel`
            // is not called, and `raise` shows it again.
            progress_ = dialog;
            dialog->setObjectName(QStringLiteral("progress"));
            dialog->setWindowTitle(QStringLiteral("Software Update"));
            auto* column = new QVBoxLayout(dialog);
            column->addWidget(wrapped(title, "title"));
            auto* bar = new QProgressBar;
            // The lookup further down finds the bar by this name and uses the result unchecked, so
            // both names must change together.
            bar->setObjectName(QStringLiteral("bar"));
            bar->setMinimumWidth(360);
            column->addWidget(bar);
            auto* stop = new QPushButton(QStringLiteral("Cancel"));
            column->addWidget(stop, 0, Qt::AlignRight);
            QObject::connect(stop, &QPushButton::clicked, dialog, [cancel] { cancel(); });
            toFront(dialog);
        }
        auto* bar = progress_->findChild<QProgressBar*>(QStringLiteral("bar"));
        // Kibibytes, so that files beyond 2 GiB still fit the bar's int range.
        bar->setRange(0, static_cast<int>(std::max<qint64>(total / 1024, 1)));
        // A value above the maximum would be ignored by the bar, so `received` is capped at
        // `total` before both are scaled the same way.
        bar->setValue(static_cast<int>(std::min(received, total) / 1024));
    }

    // Deleting clears the QPointer, so the next `showProgress` builds a fresh window with its own
    // title and callback. Without an open window this does nothing.
    void closeProgress() override { delete progress_; }

    void showUpToDate(const QString& appName, const QString& currentVersion) override {
        message(QMessageBox::Information, QStringLiteral("You're up to date!"),
                QStringLiteral("%1 %2 is currently the newest version available.")
                    .arg(appName, currentVersion));
    }

    void showError(const QString& text) override {
        message(QMessageBox::Warning, QStringLiteral("Update Error!"), text);
    }

    void showInfo(const QString& title, const QString& text) override {
        message(QMessageBox::Information, title, text);
    }

    void showInstalled(const QString& title, std::function<void(bool)> answer) override {
        // Tested here although `message` tests it too: `message` returns null without a
        // QApplication, and the box is used directly below.
        if (!widgets()) return answer(false);
        QMessageBox* box =
            message(QMessageBox::Information, title,
                    QStringLiteral("Relaunch now to use the new version?"), QMessageBox::NoButton);
        QPushButton* relaunch = box->addButton(QStringLiteral("Relaunch"), QMessageBox::AcceptRole);
        box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        // `relaunch` is captured only to be compared with the clicked button; any other button
        // that is clicked answers false.
        QObject::connect(
            box, &QMessageBox::buttonClicked, box,
            [answer, relaunch](QAbstractButton* chosen) { answer(chosen == relaunch); });
    }

    void raise() override {
        // Pointers to windows that were closed and deleted are null and are skipped.
        for (QWidget* window : std::initializer_list<QWidget*>{update_, progress_, message_}) {
            if (window) toFront(window);
        }
    }

  private:
    // Without a QApplication any widget aborts the process.
    static bool widgets() {
        // The cast also fails for a missing application object and for one without widget support,
        // so each of these cases leads to the log line instead of a window.
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
        Platform::ws().log("the update windows need a QApplication; none is shown");
        return false;
    }

    // `title` leads and `text` explains below it, both as plain text: messages may quote what a
    // server said.
    QMessageBox* message(QMessageBox::Icon icon, const QString& title, const QString& text,
                         QMessageBox::StandardButtons buttons = QMessageBox::Ok) {
        if (!widgets()) return nullptr;
        // Errors, notes and the relaunch question share this one window, so a new message replaces
        // the one still open.
        delete message_;
        auto* box = new QMessageBox(icon, QStringLiteral("Software Update"),
                                    title + QStringLiteral("\n\n") + text, buttons);
        // The box deletes itself on closing, and the QPointer then turns null, which keeps the
        // `delete` above from freeing it twice.
        message_ = box;
        box->setObjectName(QStringLiteral("message"));
        box->setTextFormat(Qt::PlainText);
        box->setWindowModality(Qt::NonModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        toFront(box);
        return box;
    }

    QPointer<QDialog> update_;
    QPointer<QDialog> progress_;
    QPointer<QMessageBox> message_;
};

}  // namespace

// No widget is created here; each call that shows something checks for the QApplication itself, so
// the object can be made without one.
std::unique_ptr<UpdateUi> makeQtUpdateUi() {
    return std::make_unique<QtUpdateUi>();
}

}  // namespace gridmoor::update
