// The instance's end of the conversation with its KWin script.
#include "platform/kwin/KWinBridge.h"

#include <QDBusConnectionInterface>
#include <QMetaObject>

namespace gridmoor::kwin {
namespace {

// A poll waits this long for commands; then the script is let go, to be woken when there are
// some. KWin gives up on a call after 25 seconds without telling the script, so never longer.
constexpr int keepAliveMs = 20000;

QDBusMessage kglobalaccel(const QString& path, const QString& interface, const QString& method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"), path, interface,
                                          method);
}

}  // namespace

// The timer and the bus connection are left to open(), since both must be made on the bridge's
// thread and this constructor runs before the object is moved there.
BridgeObject::BridgeObject(QString kwinOwner, KWinModel& model,
                           std::function<void(ModelChange)> changed)
    : kwinOwner_(std::move(kwinOwner)), model_(model), changed_(std::move(changed)) {}

bool BridgeObject::open() {
    keepAlive_ = new QTimer(this);
    keepAlive_->setSingleShot(true);
    keepAlive_->setInterval(keepAliveMs);
    connect(keepAlive_, &QTimer::timeout, this, [this] { release(); });
    // The application's shared connection delivers calls through the main thread, which waits
    // for KWin's answers while a read is under way: the bridge has a connection of its own.
    bus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                         QStringLiteral("gridmoor-kwin-bridge"));
    // The object is registered before the name is taken, so whoever sees the name finds the object
    // behind it. The first step that fails ends the chain, and a name held by another process
    // makes the result false.
    return bus_.isConnected() &&
           bus_.registerObject(QString::fromLatin1(bridgePath), this,
                               QDBusConnection::ExportAllSlots) &&
           bus_.registerService(QString::fromLatin1(bridgeService));
}

// A waiting poll is answered first, while the connection can still carry the reply.
void BridgeObject::close() {
    release();
    bus_.unregisterService(QString::fromLatin1(bridgeService));
    bus_.unregisterObject(QString::fromLatin1(bridgePath));
    QDBusConnection::disconnectFromBus(QStringLiteral("gridmoor-kwin-bridge"));
}

bool BridgeObject::fromKWin() {
    // The sender's unique bus name is compared with the owner found at the start, so a KWin
    // started later, which has another unique name, is refused too.
    if (message().service() == kwinOwner_) return true;
    sendErrorReply(QDBusError::AccessDenied, QStringLiteral("only KWin may call this object"));
    return false;
}

void BridgeObject::Post(const QString& json) {
    if (!fromKWin()) return;
    const QByteArray bytes = json.toUtf8();
    // The view points into `bytes`, which lives until the end of this statement and beyond. The
    // callback runs after apply has let go of the model's lock, so it may read the model.
    changed_(model_.apply(std::string_view(bytes.constData(), bytes.size())));
}

QString BridgeObject::Poll() {
    if (!fromKWin()) return {};
    // Qt must not send this slot's return value as the reply; the reply comes from answer(),
    // either below or later from send() or release().
    setDelayedReply(true);
    std::vector<QString> ready;
    {
        // Looking into the outbox and parking the call happen under one lock. Otherwise a send on
        // another thread could queue commands in between and find no call to answer.
        std::lock_guard lock(mutex_);
        asleep_ = false;
        if (outbox_.empty()) {
            waiting_ = message();
        } else {
            ready.swap(outbox_);
        }
    }
    if (!ready.empty()) {
        answer(message(), ready);
    } else {
        // Starting the timer again gives this poll its full wait, even if one from an earlier
        // poll, already answered by send(), is still running.
        keepAlive_->start();
    }
    return {};
}

// The commands are JSON text already, so they are joined and not quoted: two of them give
// [{...},{...}], none gives [].
void BridgeObject::answer(const QDBusMessage& call, const std::vector<QString>& commands) {
    QString array = QStringLiteral("[");
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (i > 0) array += QLatin1Char(',');
        array += commands[i];
    }
    array += QLatin1Char(']');
    bus_.send(call.createReply(array));
}

void BridgeObject::send(const std::vector<QString>& commands) {
    std::optional<QDBusMessage> call;
    {
        // Three cases follow. A waiting poll gets everything queued; a sleeping script is woken; a
        // script between two polls needs nothing, as its next Poll empties the outbox.
        std::lock_guard lock(mutex_);
        outbox_.insert(outbox_.end(), commands.begin(), commands.end());
        if (!waiting_) {
            if (asleep_) {
                // Cleared at once, so that further sends before the script's next poll queue their
                // commands without waking it again.
                asleep_ = false;
                // The shortcut service tells KWin, whose script then asks for the commands.
                auto wake = kglobalaccel(QStringLiteral("/component/kwin"),
                                         QStringLiteral("org.kde.kglobalaccel.Component"),
                                         QStringLiteral("invokeShortcut"));
                wake << QString::fromLatin1(wakeShortcut);
                bus_.send(wake);
            }
            return;
        }
        // The swap empties waiting_, so one poll cannot be answered twice.
        call.swap(waiting_);
        std::vector<QString> ready;
        ready.swap(outbox_);
        answer(*call, ready);
    }
}

void BridgeObject::release() {
    std::lock_guard lock(mutex_);
    // With no poll waiting, asleep_ stays as it is: the script may be about to ask again and needs
    // no waking.
    if (!waiting_) return;
    answer(*waiting_, {});
    waiting_.reset();
    asleep_ = true;
}

void BridgeObject::forgetWake() {
    auto call = kglobalaccel(QStringLiteral("/kglobalaccel"),
                             QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("unregister"));
    call << QStringLiteral("kwin") << QString::fromLatin1(wakeShortcut);
    bus_.call(call, QDBus::Block, 2000);
}

std::unique_ptr<KWinBridge> KWinBridge::start(const QString& kwinOwner, KWinModel& model,
                                              std::function<void(ModelChange)> changed) {
    std::unique_ptr<KWinBridge> bridge(new KWinBridge());
    bridge->object_ = new BridgeObject(kwinOwner, model, std::move(changed));
    // Moved before the thread starts, and deleted by deleteLater when it finishes, so the object's
    // slots and timer belong to that thread throughout.
    bridge->object_->moveToThread(&bridge->thread_);
    QObject::connect(&bridge->thread_, &QThread::finished, bridge->object_, &QObject::deleteLater);
    bridge->thread_.setObjectName(QStringLiteral("kwin-bridge"));
    bridge->thread_.start();
    bool opened = false;
    // Blocks until open() has run on the bridge's thread, which is why `opened` can be captured by
    // reference. Calling start from that same thread would deadlock.
    QMetaObject::invokeMethod(
        bridge->object_, [&, o = bridge->object_] { opened = o->open(); },
        Qt::BlockingQueuedConnection);
    // Dropping the bridge here runs its destructor, which closes the object and stops the thread.
    if (!opened) return nullptr;
    return bridge;
}

KWinBridge::~KWinBridge() {
    if (object_ != nullptr) {
        // close() has to run before quit(), while the thread's event loop can still take the call.
        QMetaObject::invokeMethod(
            object_, [o = object_] { o->close(); }, Qt::BlockingQueuedConnection);
    }
    thread_.quit();
    thread_.wait();
}

}  // namespace gridmoor::kwin
