// The status item: a tray icon whose menu is drawn from the status menu's rows each time it opens.
#pragma once

#include <QObject>
#include <memory>
#include <vector>

#include "app/menu/MenuRow.h"

class QDBusServiceWatcher;
class QIcon;
class QMenu;
class QSystemTrayIcon;

namespace gridmoor {

// Draws `rows` into `menu`, replacing what it held. A chosen row runs after the menu has closed,
// and waits while a prompt is open. The shortcut text is shown only: it makes no shortcut.
void fillMenu(QMenu& menu, const std::vector<MenuRow>& rows);

// Gridmoor's icon, painted at the sizes trays ask for, so no image plugin is needed.
QIcon gridmoorIcon();

// Whether a tray can show Gridmoor's icon now. Outside X11 it asks the session bus itself: the
// toolkit decides once per process whether to use a StatusNotifier watcher, and asked before one
// runs it would never show the icon.
bool trayAvailable();

// Says where the menu is on a desktop without a tray: a line in the log each time, and the first
// time ever a notice, which holds nothing up.
void tellWhereTheMenuIs();

class TrayMenu final : public QObject {
  public:
    TrayMenu();
    ~TrayMenu() override;

    // Shows the icon. Without a tray it says where the menu is instead, and the icon appears when
    // a tray does: an X11 one (a panel started later, or restarted), or elsewhere a
    // StatusNotifier watcher with its host (a desktop's tray extension turned on).
    void start();

  private:
    void showIcon();

    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<QDBusServiceWatcher> trayWatcher_;
};

}  // namespace gridmoor
