// A minimal StatusNotifierWatcher and host for tests on desktops without a panel: tray icons
// register with it, and their menus can be read and clicked through the DBusMenu protocol.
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
    // Takes the watcher's name on the session bus; check `ok()`.
    TrayWatcher();
    ~TrayWatcher() override;
    bool ok() const { return ok_; }

    QStringList items() const { return items_; }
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
    QStringList items_;
    bool ok_ = false;
};

}  // namespace gridmoor::testing
