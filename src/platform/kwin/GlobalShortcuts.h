// Hotkeys through the desktop's global shortcut service (KGlobalAccel), under Gridmoor's own
// component: registered, told when pressed, and removed again at the end.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace gridmoor::kwin {

// The Qt key code (modifiers included) of a hotkey setting's key code and modifier mask, as
// the shortcut service takes it; nothing for a key or modifier it cannot name.
std::optional<int> qtKeyFor(std::uint32_t keyCode, std::uint32_t mods);

class GlobalShortcuts : public QObject {
    Q_OBJECT

  public:
    static constexpr int refused = -1;
    explicit GlobalShortcuts(QDBusConnection bus);
    ~GlobalShortcuts() override;

    // 0 when the combination is Gridmoor's now; `taken` when another component (or KWin itself)
    // holds it; `refused` when the service could not be reached or the key cannot be named.
    int grab(std::uint32_t id, std::uint32_t keyCode, std::uint32_t mods, int taken);
    void release(std::uint32_t id);

    std::function<void(std::uint32_t id)> pressed;

  private slots:
    void onPressed(const QString& component, const QString& action, qlonglong timestamp);

  private:
    QDBusConnection bus_;
    std::map<std::uint32_t, QString> actions_;
};

}  // namespace gridmoor::kwin
