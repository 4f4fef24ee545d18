// A minimal StatusNotifierWatcher and host for tests on desktops without a panel: tray icons
// register with it, and their menus can be read and clicked through the DBusMenu protocol. As a
// reader it leaves watching to the desktop's own watcher and reads and clicks the same.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace gridmoor::testing {

class TrayWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

  public:
    enum class Role { watcher, reader };
    // As a watcher, takes the watcher's name on the session bus; check `ok()`.
    explicit TrayWatcher(Role role = Role::watcher);
    ~TrayWatcher() override;
    bool ok() const { return ok_; }

    // The items registered with this watcher, or as a reader with the desktop's.
    QStringList items() const;
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

    // The labels of the top level of a registered item's menu, in order ("-" for separators).
    QStringList menuLabels(const QString& item);
    // Clicks the menu row with this label; false when there is none.
    bool click(const QString& item, const QString& label);

  public slots:
    void RegisterStatusNotifierItem(const QString& service);
    void RegisterStatusNotifierHost(const QString& service);

  signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

  private:
    struct Row {
        int id;
        QString label;
    };
    std::optional<std::pair<QString, QString>> menuOf(const QString& item);
    std::vector<Row> rows(const QString& item);

    QDBusConnection bus_;
    Role role_;
    QStringList items_;
    bool ok_ = false;
};

}  // namespace gridmoor::testing
