// The instance's end of the conversation with its KWin script: the D-Bus object the script calls,
// served on a thread of its own so that the main thread can wait for KWin's answers.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/kwin/KWinModel.h"

namespace gridmoor::kwin {

inline constexpr const char* bridgeService = "org.gridmoor.KWinBridge";
inline constexpr const char* bridgePath = "/Bridge";
inline constexpr const char* bridgeInterface = "org.gridmoor.KWinBridge1";
// The shortcut, without a key, that the script registers so that the instance can wake it.
inline constexpr const char* wakeShortcut = "gridmoor-wake";

// The object on the bus. Only KWin may call it: every call from another sender is refused.
class BridgeObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gridmoor.KWinBridge1")

  public:
    // `changed` is called on the bridge's thread after every report the model took in.
    BridgeObject(QString kwinOwner, KWinModel& model, std::function<void(ModelChange)> changed);

    // On the bridge's thread: opens the bridge's own connection to the session bus (whose calls
    // are then delivered on this thread, whatever the main thread does) and takes the name.
    bool open();
    // On the bridge's thread: gives the name up and closes the connection.
    void close();

    // Queues commands for the script (JSON objects' text) and hands them over at once when the
    // script is waiting for some. Any thread.
    void send(const std::vector<QString>& commands);
    // Answers a waiting poll with nothing: the script then stops asking until it is woken.
    void release();
    // Takes the script's wake-up shortcut out of the shortcut service's records.
    void forgetWake();

  public slots:
    // The script's reports: one JSON object per call.
    Q_NOREPLY void Post(const QString& json);
    // The script's wait for its next commands: a JSON array, answered when there are some.
    QString Poll();

  private:
    bool fromKWin();
    void answer(const QDBusMessage& call, const std::vector<QString>& commands);

    QDBusConnection bus_{QString()};
    QString kwinOwner_;
    KWinModel& model_;
    std::function<void(ModelChange)> changed_;
    QTimer* keepAlive_ = nullptr;  // made on the bridge's thread
    std::mutex mutex_;
    std::vector<QString> outbox_;
    std::optional<QDBusMessage> waiting_;
    // Whether the script has stopped asking and must be woken for the next commands.
    bool asleep_ = false;
};

// Owns the thread, the bus name and the object.
class KWinBridge {
  public:
    // Nothing when the bus name cannot be had (another instance holds it on this bus).
    static std::unique_ptr<KWinBridge> start(const QString& kwinOwner, KWinModel& model,
                                             std::function<void(ModelChange)> changed);
    ~KWinBridge();

    void send(const std::vector<QString>& commands) { object_->send(commands); }
    void forgetWake() { object_->forgetWake(); }

  private:
    KWinBridge() = default;
    QThread thread_;
    BridgeObject* object_ = nullptr;
};

}  // namespace gridmoor::kwin
