// A minimal StatusNotifierWatcher and host for tests on desktops without a panel.
#include "support/TrayWatcher.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDateTime>
#include <QVariantMap>

namespace gridmoor::testing {
namespace {

// Plays the tray's watcher and host on the session bus, or, as a reader, listens to the watcher
// the desktop already has. The role is fixed at construction and decides where items() gets its
// list: from registrations received here, or from the other watcher's property. Either way an item
// string from that list goes to menuOf, which finds the item's menu; rows reads that menu over
// D-Bus, and menuLabels and click build on the rows. These calls block until the other side
// answers or the call fails.
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString hostService = QStringLiteral("org.kde.StatusNotifierHost-gridmoor-test");

}  // namespace

TrayWatcher::TrayWatcher(Role role) : bus_(QDBusConnection::sessionBus()), role_(role) {
    if (role_ == Role::reader) {
        // Heard, the desktop watcher's news wakes whoever waits on the event loop for an item.
        const QString path = QStringLiteral("/StatusNotifierWatcher");
        // The receiver's ends are signals too, so the desktop watcher's news is emitted again by
        // this object, and tests can listen to it the same way in both roles.
        ok_ = bus_.connect(watcherService, path, watcherService,
                           QStringLiteral("StatusNotifierItemRegistered"), this,
                           SIGNAL(StatusNotifierItemRegistered(QString))) &&
              bus_.connect(watcherService, path, watcherService,
                           QStringLiteral("StatusNotifierItemUnregistered"), this,
                           SIGNAL(StatusNotifierItemUnregistered(QString)));
        return;
    }
    // The object is exported before the names are taken, so whoever sees the watcher's name appear
    // can call it at once. The chain stops at the first failure, for instance when another watcher
    // owns the name, and ok_ is then false.
    ok_ = bus_.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                  QDBusConnection::ExportAllProperties) &&
          bus_.registerService(watcherService) && bus_.registerService(hostService);
}

TrayWatcher::~TrayWatcher() {
    // A reader has claimed no names and exported no object.
    if (role_ == Role::reader) return;
    bus_.unregisterService(hostService);
    bus_.unregisterService(watcherService);
    bus_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
}

void TrayWatcher::RegisterStatusNotifierItem(const QString& service) {
    // Qt registers its items by bus name; the object-path form other toolkits use is not needed.
    if (service.isEmpty() || service.startsWith(QLatin1Char('/')) || items_.contains(service))
        return;
    // Listed before the signal goes out, so a listener that asks for the items finds the new one.
    // A repeated registration was turned away above and is not announced twice.
    items_.append(service);
    emit StatusNotifierItemRegistered(service);
}

void TrayWatcher::RegisterStatusNotifierHost(const QString&) {}

QStringList TrayWatcher::items() const {
    if (role_ == Role::watcher) return items_;
    auto get = QDBusMessage::createMethodCall(
        watcherService, QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << watcherService << QStringLiteral("RegisteredStatusNotifierItems");
    const QDBusMessage reply = bus_.call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    // Properties.Get wraps its result in a variant, which has to be opened before the list can be
    // read.
    return reply.arguments().first().value<QDBusVariant>().variant().toStringList();
}

// Gives the bus name and the object path of the item's menu, the two things a menu call needs. For
// ":1.42/StatusNotifierItem" and ":1.42@/StatusNotifierItem" alike the name comes out as ":1.42".
// An error reply gives nothing.
std::optional<std::pair<QString, QString>> TrayWatcher::menuOf(const QString& item) {
    // Watchers list "<unique name>", "<name>/<path>" or "<name>@<path>"; Qt's item lives at
    // /StatusNotifierItem.
    const QString service = item.section(QLatin1Char('/'), 0, 0).section(QLatin1Char('@'), 0, 0);
    auto get = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                              QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
    const QDBusMessage reply = bus_.call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant menu = reply.arguments().first().value<QDBusVariant>().variant();
    return std::make_pair(service, menu.value<QDBusObjectPath>().path());
}

std::vector<TrayWatcher::Row> TrayWatcher::rows(const QString& item) {
    const auto menu = menuOf(item);
    if (!menu) return {};
    // Opening the menu first lets its owner fill it, as a host does before showing it.
    auto open = QDBusMessage::createMethodCall(menu->first, menu->second,
                                               QStringLiteral("com.canonical.dbusmenu"),
                                               QStringLiteral("AboutToShow"));
    // Id 0 is the menu's root. The reply is not looked at: the layout is requested even if this
    // call fails.
    open << 0;
    bus_.call(open);
    auto layout = QDBusMessage::createMethodCall(menu->first, menu->second,
                                                 QStringLiteral("com.canonical.dbusmenu"),
                                                 QStringLiteral("GetLayout"));
    // From parent 0, one level deep, with just these two properties: entries of submenus are not
    // fetched.
    layout << 0 << 1 << QStringList{QStringLiteral("label"), QStringLiteral("type")};
    const QDBusMessage reply = bus_.call(layout);
    // The reply holds a revision number first and the layout second, hence at least two arguments
    // and index 1.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) return {};
    // (ia{sv}av): the root, whose children are variants of the same shape.
    const QDBusArgument root = reply.arguments().at(1).value<QDBusArgument>();
    std::vector<Row> out;
    // QDBusArgument reads in sequence, so id, properties and children must be taken in this order.
    // Being const, `root` selects the reading forms of beginStructure and beginArray.
    root.beginStructure();
    int rootId = 0;
    QVariantMap rootProps;
    root >> rootId >> rootProps;
    root.beginArray();
    while (!root.atEnd()) {
        QDBusVariant child;
        root >> child;
        const QDBusArgument childArg = child.variant().value<QDBusArgument>();
        childArg.beginStructure();
        int id = 0;
        QVariantMap props;
        childArg >> id >> props;
        childArg.endStructure();
        QString label = props.value(QStringLiteral("label")).toString();
        // Separators carry no useful label; "-" keeps their place visible in the list.
        if (props.value(QStringLiteral("type")).toString() == QLatin1String("separator"))
            label = QStringLiteral("-");
        // Underscores mark the access key. "_Quit\tCtrl+Q" ends up as "Quit", which is the form
        // click compares with.
        label.remove(QLatin1Char('_'));
        label = label.section(QLatin1Char('\t'), 0, 0);  // without the shortcut's text
        out.push_back(Row{id, label});
    }
    root.endArray();
    root.endStructure();
    return out;
}

QStringList TrayWatcher::menuLabels(const QString& item) {
    QStringList labels;
    for (const Row& row : rows(item))
        labels.append(row.label);
    return labels;
}

// Reads the rows afresh to get the entry's current id, then sends the event to the first row whose
// cleaned label is exactly `label`. False when the item has no menu, no row matches or the call
// fails.
bool TrayWatcher::click(const QString& item, const QString& label) {
    const auto menu = menuOf(item);
    if (!menu) return false;
    for (const Row& row : rows(item)) {
        if (row.label != label) continue;
        auto event = QDBusMessage::createMethodCall(menu->first, menu->second,
                                                    QStringLiteral("com.canonical.dbusmenu"),
                                                    QStringLiteral("Event"));
        event << row.id << QStringLiteral("clicked")
              << QVariant::fromValue(QDBusVariant(QVariant(0)))
              << static_cast<uint>(QDateTime::currentSecsSinceEpoch());
        return bus_.call(event).type() == QDBusMessage::ReplyMessage;
    }
    return false;
}

}  // namespace gridmoor::testing
