// The installed-application chooser.
#include "app/settingsui/AppChooser.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "app/base/ModalGate.h"
#include "app/base/Text.h"
#include "platform/Platform.h"
#include "widgets/Accessible.h"

namespace gridmoor::AppChooser {

// Shows a modal list of the installed applications and returns the identifier of the chosen one.
// The entries are sorted first, and each row then stores its index into that sorted list, which
// leads from the selected row back to its application. The filter only hides rows, so those
// indices stay valid. The identifier is checked after the dialog closes, and the modal hold lasts
// until the function returns, covering the warning too.
std::optional<std::string> pick(QWidget* parent) {
    const ModalGate::Hold hold;
    auto apps = Platform::ws().installedApps();
    // Names are compared by character code, so "Zed" comes before "apple". Entries with equal
    // names keep the order the platform gave them.
    std::stable_sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) {
        return a.second.displayName < b.second.displayName;
    });

    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Gridmoor"));
    auto* layout = new QVBoxLayout(&dialog);
    // Widgets created without a parent are adopted by the dialog through its layout and are
    // destroyed with it.
    auto* filter = new QLineEdit;
    filter->setObjectName(QStringLiteral("filter"));
    auto* filterRow = new QFormLayout;
    filterRow->addRow(Accessible::label(QStringLiteral("Filter"), filter), filter);
    layout->addLayout(filterRow);
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("apps"));
    list->setIconSize(QSize(18, 18));
    for (std::size_t i = 0; i < apps.size(); ++i) {
        const QString name = QString::fromStdString(apps[i].second.displayName);
        // An application without a display name is listed under its identifier, so the row is not
        // blank and the filter can still find it.
        auto* item =
            new QListWidgetItem(QIcon::fromTheme(QString::fromStdString(apps[i].first)),
                                name.isEmpty() ? QString::fromStdString(apps[i].first) : name);
        // From here on the application list must not be reordered or shortened, because the rows
        // refer to it by position.
        item->setData(Qt::UserRole, static_cast<qulonglong>(i));
        list->addItem(item);
    }
    layout->addWidget(Accessible::label(QStringLiteral("Installed apps"), list));
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox;
    QPushButton* add =
        buttons->addButton(QStringLiteral("Add to Group"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    add->setDefault(true);
    // Stays disabled until the list has a current row; the currentItemChanged handler below
    // switches it.
    add->setEnabled(false);
    layout->addWidget(buttons);
    QObject::connect(filter, &QLineEdit::textChanged, list, [list](const QString& text) {
        for (int row = 0; row < list->count(); ++row)
            list->item(row)->setHidden(
                !list->item(row)->text().contains(text, Qt::CaseInsensitive));
    });
    QObject::connect(list, &QListWidget::currentItemChanged, add,
                     [add](QListWidgetItem* current) { add->setEnabled(current != nullptr); });
    QObject::connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    // The second test covers a dialog accepted with no current row, which would otherwise be
    // dereferenced below.
    if (dialog.exec() != QDialog::Accepted || !list->currentItem()) return std::nullopt;

    const auto& [id, app] = apps[list->currentItem()->data(Qt::UserRole).toULongLong()];
    // An identifier must read back the same from the settings file and name no other thing.
    if (id.empty() || !Text::isPlain(id)) {
        // The warning names the entry by its file name, because the identifier may be empty or
        // unfit to show.
        const std::string file = std::filesystem::path(app.location).filename().string();
        QMessageBox::warning(
            parent, QStringLiteral("Gridmoor"),
            QString::fromStdString(file + " has no bundle id, so it cannot join a group"));
        return std::nullopt;
    }
    return id;
}

}  // namespace gridmoor::AppChooser
