// The shell's and the extension's signals, taken on the main thread for the GNOME backend.
#include "platform/gnome/ShellSignals.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>

#include "platform/gnome/GnomeWindowSystem.h"

namespace gridmoor::gnome {

ShellSignals::ShellSignals(GnomeWindowSystem& ws) : ws_(ws) {
    QDBusConnection bus = ws_.bus_;
    const QString service = QString::fromLatin1(extensionService);
    const QString path = QString::fromLatin1(extensionPath);
    const QString interface = QString::fromLatin1(extensionInterface);
    bus.connect(service, path, interface, QStringLiteral("Changed"), this, SLOT(changed(QString)));
    bus.connect(service, path, interface, QStringLiteral("AcceleratorActivated"), this,
                SLOT(acceleratorActivated(uint)));
    auto* shell = new QDBusServiceWatcher(QStringLiteral("org.gnome.Shell"), bus,
                                          QDBusServiceWatcher::WatchForUnregistration, this);
    connect(shell, &QDBusServiceWatcher::serviceUnregistered, this, [this] { ws_.lost(); });
    auto* extension =
        new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(extension, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                ws_.extensionUp(!owner.isEmpty());
            });
}

void ShellSignals::changed(const QString& what) {
    // Heard late, a change may already have been undone by the time the state is read (the
    // focus back where it was, a monitor gone and back); it is a change all the same.
    if (what == QLatin1String("monitors")) ws_.said_.monitors = true;
    if (what == QLatin1String("focus")) ws_.said_.focus = true;
    // Several changes in a row make one refresh, once the event loop is back.
    if (ws_.refreshQueued_) return;
    ws_.refreshQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            ws_.refreshQueued_ = false;
            ws_.refresh();
        },
        Qt::QueuedConnection);
}

void ShellSignals::acceleratorActivated(uint action) {
    ws_.accelerator(action);
}

}  // namespace gridmoor::gnome
