// The prompts as Qt dialogs: application-modal, raised above other applications' windows.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/prompts/PromptUi.h"
#include "platform/Platform.h"
#include "widgets/Accessible.h"

namespace gridmoor {
namespace {

// Without a QApplication any widget aborts the process; treating the question as unanswered
// keeps a misconfigured start from losing the user's data.
bool widgetsAvailable() {
    // The cast matters: an instance that is a plain QCoreApplication or QGuiApplication cannot
    // carry widgets and fails it, just as a missing instance does.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
    Platform::ws().log("Gridmoor: no user interface to ask the user with");
    return false;
}

// Gridmoor has no window of its own, so its dialogs would otherwise open behind the
// application the user was working in.
void bringToFront(QWidget& dialog) {
    // Modality has to be set before the dialog is shown, since Qt ignores a change to it while the
    // window is visible. The callers run exec afterwards on the dialog already showing.
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
}

// The widgets are built once and shown again by each run, which is how the typed text survives a
// refusal. The dialog owns its widgets through Qt's parent links, so the raw pointers stay valid
// as long as this object and are not deleted by hand.
class QtAskDialog final : public AskDialog {
  public:
    QtAskDialog(const std::string& message, const std::string& initial) {
        dialog_.setWindowTitle(QStringLiteral("Gridmoor"));
        auto* layout = new QVBoxLayout(&dialog_);
        field_ = new QLineEdit(QString::fromStdString(initial));
        field_->setObjectName(QStringLiteral("name"));
        field_->setFixedSize(280, 24);
        // The question names the field.
        QLabel* messageLabel = Accessible::label(QString::fromStdString(message), field_);
        messageLabel->setObjectName(QStringLiteral("message"));
        QFont bold = messageLabel->font();
        bold.setBold(true);
        messageLabel->setFont(bold);
        messageLabel->setWordWrap(true);
        layout->addWidget(messageLabel);

        // Hidden until there is a refusal to show, and a hidden widget takes no room in the
        // layout.
        informative_ = new QLabel;
        informative_->setObjectName(QStringLiteral("informative"));
        informative_->setWordWrap(true);
        informative_->hide();
        layout->addWidget(informative_);

        // The field had to exist before the label that names it, but it joins the layout after
        // both labels, so a refusal appears between the question and the field.
        layout->addWidget(field_);

        auto* buttons = new QDialogButtonBox;
        QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
        buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
        // Enter typed in the field then chooses OK.
        ok->setDefault(true);
        // The button box only emits signals. These connections are what end exec, with the result
        // code that run tests.
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog_, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog_, &QDialog::reject);
        layout->addWidget(buttons);
    }

    void setInformativeText(const std::string& text) override {
        informative_->setText(QString::fromStdString(text));
        informative_->setVisible(!text.empty());
    }

    std::optional<std::string> run() override {
        bringToFront(dialog_);
        // Set on each run, because a click on OK in the run before may have moved the focus to
        // that button.
        field_->setFocus();
        // Escape and closing the window reject the dialog too, so both count as "Cancel" and end
        // the loop in Prompt::ask.
        if (dialog_.exec() != QDialog::Accepted) return std::nullopt;
        return field_->text().toStdString();
    }

  private:
    QDialog dialog_;
    QLabel* informative_ = nullptr;
    QLineEdit* field_ = nullptr;
};

// Asks nothing and answers "Cancel"; stands in when there is no QApplication.
class UnansweredAsk final : public AskDialog {
  public:
    void setInformativeText(const std::string&) override {}
    // Giving nothing ends the loop in Prompt::ask on its first round. An empty answer would go to
    // the check instead, and a check that refuses it would keep the loop turning.
    std::optional<std::string> run() override { return std::nullopt; }
};

// Keeps no state: each call builds its own dialog, after widgetsAvailable has been asked and
// before any widget is constructed. Without widgets confirm and choose answer false, ask gives a
// dialog that is never answered, and warn and inform return without showing anything.
class QtPromptUi final : public PromptUi {
  public:
    bool confirm(const std::string& message) override {
        if (!widgetsAvailable()) return false;
        QMessageBox box;
        box.setWindowTitle(QStringLiteral("Gridmoor"));
        box.setText(QString::fromStdString(message));
        QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        QPushButton* erase = box.addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
        // Cancel is both the default and the escape button, so neither a stray Enter nor Escape
        // deletes anything.
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        bringToFront(box);
        box.exec();
        // With buttons added by hand the value of exec does not say which was chosen, so the
        // clicked button itself is compared.
        return box.clickedButton() == erase;
    }

    std::unique_ptr<AskDialog> ask(const std::string& message,
                                   const std::string& initial) override {
        if (!widgetsAvailable()) return std::make_unique<UnansweredAsk>();
        return std::make_unique<QtAskDialog>(message, initial);
    }

    void warn(const std::string& message, const std::string& informative) override {
        if (!widgetsAvailable()) return;
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Gridmoor"),
                        QString::fromStdString(message), QMessageBox::Ok);
        box.setInformativeText(QString::fromStdString(informative));
        bringToFront(box);
        box.exec();
    }

    void inform(const std::string& message, const std::string& informative) override {
        if (!widgetsAvailable()) return;
        // On the heap because the notice outlives this call. WA_DeleteOnClose frees it when the
        // user closes it, so no pointer to it may be kept.
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Gridmoor"),
                                    QString::fromStdString(message), QMessageBox::Ok);
        box->setObjectName(QStringLiteral("notice"));
        box->setInformativeText(QString::fromStdString(informative));
        box->setAttribute(Qt::WA_DeleteOnClose);
        // bringToFront is not used here: it would make the notice application-modal and block
        // Gridmoor's other windows until it was answered.
        box->setWindowModality(Qt::NonModal);
        box->show();
        box->raise();
        box->activateWindow();
    }

    bool choose(const std::string& message, const std::string& informative,
                const std::string& first, const std::string& second) override {
        if (!widgetsAvailable()) return false;
        QMessageBox box;
        box.setWindowTitle(QStringLiteral("Gridmoor"));
        box.setText(QString::fromStdString(message));
        box.setInformativeText(QString::fromStdString(informative));
        QPushButton* yes = box.addButton(QString::fromStdString(first), QMessageBox::AcceptRole);
        QPushButton* no = box.addButton(QString::fromStdString(second), QMessageBox::RejectRole);
        // Enter takes the first answer, while Escape or closing the box takes the second and gives
        // false. In confirm both keys lead to the same button.
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
        bringToFront(box);
        box.exec();
        return box.clickedButton() == yes;
    }
};

}  // namespace

std::unique_ptr<PromptUi> makeQtPromptUi() {
    return std::make_unique<QtPromptUi>();
}

}  // namespace gridmoor
