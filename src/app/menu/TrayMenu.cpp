// Drawing menu rows with Qt, and the tray icon that carries the status menu.
#include "app/menu/TrayMenu.h"

#include <QAction>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/base/ModalGate.h"
#include "app/base/Preferences.h"
#include "app/menu/StatusMenu.h"
#include "app/prompts/Prompt.h"
#include "platform/Platform.h"

namespace gridmoor {
namespace {

// "&" would otherwise underline the next letter of a name and vanish.
QString menuText(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

void addRows(QMenu& menu, const std::vector<MenuRow>& rows) {
    for (const MenuRow& row : rows) {
        switch (row.kind) {
            case MenuRow::Kind::separator:
                menu.addSeparator();
                break;
            case MenuRow::Kind::submenu: {
                QMenu* sub = menu.addMenu(menuText(row.title));
                sub->setEnabled(row.enabled);
                if (row.later) {
                    QObject::connect(sub, &QMenu::aboutToShow, sub,
                                     [sub, later = row.later] { fillMenu(*sub, later()); });
                } else {
                    addRows(*sub, row.children);
                }
                break;
            }
            case MenuRow::Kind::info:
            case MenuRow::Kind::action: {
                QString text = menuText(row.title);
                // Text after a tab sits in the menu's shortcut column without being a shortcut.
                if (!row.shortcut.empty()) text += QLatin1Char('\t') + menuText(row.shortcut);
                QAction* action = menu.addAction(text);
                action->setEnabled(row.enabled);
                if (row.checked) {
                    action->setCheckable(true);
                    action->setChecked(true);
                }
                if (row.run) {
                    QObject::connect(action, &QAction::triggered, action, [run = row.run] {
                        // After the menu has closed and its event loop returned.
                        QTimer::singleShot(0, [run] { ModalGate::runOrQueue(run); });
                    });
                }
                break;
            }
        }
    }
}

constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";

bool onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Whether a StatusNotifier watcher with a host runs on the session bus, asked as the toolkit asks
// it; one that does not answer within a second counts as none.
bool statusNotifierHost() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(QLatin1String(watcherService)))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QLatin1String(watcherService), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QLatin1String(watcherService) << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 1000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}

}  // namespace

void fillMenu(QMenu& menu, const std::vector<MenuRow>& rows) {
    menu.clear();
    // Submenus are the menu's children and outlive clear(); the last opening's go now.
    for (QMenu* sub : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        sub->deleteLater();
    addRows(menu, rows);
}

QIcon gridmoorIcon() {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.scale(size / 64.0, size / 64.0);
        painter.setBrush(QColor(0x2f, 0x48, 0x58));
        painter.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
        painter.setBrush(QColor(0xf6, 0xae, 0x2d));
        painter.drawRoundedRect(QRectF(9, 9, 22, 46), 3, 3);
        painter.setBrush(QColor(0x86, 0xbb, 0xd8));
        painter.drawRoundedRect(QRectF(35, 9, 20, 21), 3, 3);
        painter.drawRoundedRect(QRectF(35, 34, 20, 21), 3, 3);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

bool trayAvailable() {
    // On X11 the toolkit also finds an XEmbed tray, whenever one starts.
    if (onX11()) return QSystemTrayIcon::isSystemTrayAvailable();
    return statusNotifierHost();
}

TrayMenu::TrayMenu() : menu_(std::make_unique<QMenu>()) {
    QObject::connect(menu_.get(), &QMenu::aboutToShow, this,
                     [this] { fillMenu(*menu_, StatusMenu::rows()); });
    // Some trays ask for the menu's rows before the first opening.
    fillMenu(*menu_, StatusMenu::rows());
}

TrayMenu::~TrayMenu() = default;

// Made only once a tray can show it: making it asks the toolkit its once-only question.
void TrayMenu::showIcon() {
    icon_ = std::make_unique<QSystemTrayIcon>();
    icon_->setIcon(gridmoorIcon());
    icon_->setToolTip(QStringLiteral("Gridmoor"));
    icon_->setContextMenu(menu_.get());
    // A left click opens the same menu, as a status item does.
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, this,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger) menu_->popup(QCursor::pos());
                     });
    icon_->show();
}

void tellWhereTheMenuIs() {
    Platform::ws().log(
        "Gridmoor: this desktop has no system tray, so Gridmoor shows no icon; start Gridmoor "
        "again (from the application grid, or gridmoor in a terminal) to open its settings and "
        "its menu. Hotkeys and gridmoor:// commands work meanwhile");
    if (Preferences::noTrayNoticeShown()) return;
    Preferences::setNoTrayNoticeShown(true);
    Prompt::inform(
        "Gridmoor has no icon in the top bar",
        "This desktop has no system tray, where Gridmoor would show its icon and its menu. "
        "Gridmoor runs all the same, and its hotkeys work.\n\nTo open Gridmoor's settings and its "
        "menu, start Gridmoor again: from the application grid, or with gridmoor in a terminal.");
}

void TrayMenu::start() {
    if (trayAvailable()) {
        showIcon();
        return;
    }
    tellWhereTheMenuIs();
    // The toolkit's own XEmbed support shows it when an X11 tray starts.
    if (onX11()) {
        showIcon();
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    trayWatcher_ = std::make_unique<QDBusServiceWatcher>(QLatin1String(watcherService), bus,
                                                         QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(trayWatcher_.get(), &QDBusServiceWatcher::serviceRegistered, this, [this] {
        if (icon_ || !statusNotifierHost()) return;
        Platform::ws().log("Gridmoor: a system tray started; Gridmoor's icon and menu are there");
        showIcon();
    });
}

}  // namespace gridmoor
