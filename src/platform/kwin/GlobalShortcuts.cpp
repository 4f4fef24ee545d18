// Hotkeys through the desktop's global shortcut service, under Gridmoor's own component.
#include "platform/kwin/GlobalShortcuts.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <Qt>
#include <array>
#include <utility>

namespace gridmoor::kwin {
namespace {

// Registers hotkeys with KDE's global shortcut service over D-Bus and turns its press signals back
// into the caller's numeric ids. A grab translates the key code and modifiers to one Qt key,
// registers an action named after the id, and records it in actions_. That map is what a press is
// looked up in and what a release works from, so an action missing from it can be neither reported
// nor unregistered. Registering and unregistering block until the service answers or the call
// times out.
const QString service = QStringLiteral("org.kde.kglobalaccel");
const QString accelInterface = QStringLiteral("org.kde.KGlobalAccel");
const QString component = QStringLiteral("gridmoor");
const QString componentPath = QStringLiteral("/component/gridmoor");

QStringList actionId(const QString& action) {
    return {component, action, QStringLiteral("Gridmoor"), action};
}

QDBusMessage accelCall(const QString& method) {
    return QDBusMessage::createMethodCall(service, QStringLiteral("/kglobalaccel"), accelInterface,
                                          method);
}

}  // namespace

// Modifiers are or-ed onto the table's key: code 123 with mask 0x300 (command and shift) gives
// Key_Left with META and SHIFT.
std::optional<int> qtKeyFor(std::uint32_t keyCode, std::uint32_t mods) {
    // Settings keep the key codes of the hotkey texts, which follow the ANSI keyboard's layout.
    static constexpr std::array<std::pair<std::uint32_t, int>, 42> table{{
        {0, Qt::Key_A},       {1, Qt::Key_S},      {2, Qt::Key_D},      {3, Qt::Key_F},
        {4, Qt::Key_H},       {5, Qt::Key_G},      {6, Qt::Key_Z},      {7, Qt::Key_X},
        {8, Qt::Key_C},       {9, Qt::Key_V},      {11, Qt::Key_B},     {12, Qt::Key_Q},
        {13, Qt::Key_W},      {14, Qt::Key_E},     {15, Qt::Key_R},     {16, Qt::Key_Y},
        {17, Qt::Key_T},      {18, Qt::Key_1},     {19, Qt::Key_2},     {20, Qt::Key_3},
        {21, Qt::Key_4},      {22, Qt::Key_6},     {23, Qt::Key_5},     {25, Qt::Key_9},
        {26, Qt::Key_7},      {28, Qt::Key_8},     {29, Qt::Key_0},     {31, Qt::Key_O},
        {32, Qt::Key_U},      {34, Qt::Key_I},     {35, Qt::Key_P},     {37, Qt::Key_L},
        {38, Qt::Key_J},      {40, Qt::Key_K},     {45, Qt::Key_N},     {46, Qt::Key_M},
        {36, Qt::Key_Return}, {49, Qt::Key_Space}, {123, Qt::Key_Left}, {124, Qt::Key_Right},
        {125, Qt::Key_Down},  {126, Qt::Key_Up},
    }};
    constexpr std::uint32_t command = 0x100, shift = 0x200, option = 0x800, control = 0x1000;
    // A mask with an unknown bit is refused as a whole; dropping the bit would grab a different
    // combination from the one set.
    if ((mods & ~(command | shift | option | control)) != 0) return std::nullopt;
    // Zero stands for "not found", which works because no Qt key in the table is 0. The test must
    // be on this result and not on keyCode, where 0 is a real key (A).
    int key = 0;
    for (const auto& [code, qtKey] : table)
        if (code == keyCode) key = qtKey;
    if (key == 0) return std::nullopt;
    if (mods & command) key |= Qt::META;
    if (mods & option) key |= Qt::ALT;
    if (mods & control) key |= Qt::CTRL;
    if (mods & shift) key |= Qt::SHIFT;
    return key;
}

// The slot is named by its text signature, so the parameter types here must stay in step with
// onPressed.
GlobalShortcuts::GlobalShortcuts(QDBusConnection bus) : bus_(std::move(bus)) {
    bus_.connect(service, componentPath, QStringLiteral("org.kde.kglobalaccel.Component"),
                 QStringLiteral("globalShortcutPressed"), this,
                 SLOT(onPressed(QString, QString, qlonglong)));
}

GlobalShortcuts::~GlobalShortcuts() {
    // Each release erases its entry whether or not the service answers, so taking the first one
    // again and again ends with an empty map.
    while (!actions_.empty())
        release(actions_.begin()->first);
}

int GlobalShortcuts::grab(std::uint32_t id, std::uint32_t keyCode, std::uint32_t mods, int taken) {
    // The key is translated before the old hotkey is released: an unnameable key leaves the id's
    // present hotkey working, while a later failure leaves the id with none.
    const auto key = qtKeyFor(keyCode, mods);
    if (!key) return refused;
    release(id);
    const QString action = QStringLiteral("hotkey-%1").arg(id);
    auto doRegister = accelCall(QStringLiteral("doRegister"));
    doRegister << actionId(action);
    if (bus_.call(doRegister).type() != QDBusMessage::ReplyMessage) return refused;
    // SetPresent makes the action live now; NoAutoloading makes the given keys win over any the
    // service remembers from an earlier run.
    constexpr uint setPresent = 2, noAutoloading = 4;
    auto setShortcut = accelCall(QStringLiteral("setShortcut"));
    setShortcut << actionId(action) << QVariant::fromValue(QList<int>{*key})
                << (setPresent | noAutoloading);
    const QDBusReply<QList<int>> given = bus_.call(setShortcut);
    // Recorded before the reply is looked at, because release only unregisters ids it finds in the
    // map, and both failure paths below rely on it.
    actions_[id] = action;
    if (!given.isValid()) {
        release(id);
        return refused;
    }
    // The service answers with the keys the action has now: none when another holds them.
    if (given.value() != QList<int>{*key}) {
        release(id);
        return taken;
    }
    return 0;
}

void GlobalShortcuts::release(std::uint32_t id) {
    const auto it = actions_.find(id);
    // An id without a hotkey is no error; grab counts on this when it releases an id it has not
    // seen before.
    if (it == actions_.end()) return;
    auto unregister = accelCall(QStringLiteral("unregister"));
    unregister << component << it->second;
    bus_.call(unregister, QDBus::Block, 2000);
    actions_.erase(it);
}

void GlobalShortcuts::onPressed(const QString& pressedComponent, const QString& action, qlonglong) {
    if (pressedComponent != component) return;
    for (const auto& [id, name] : actions_)
        if (name == action && pressed) pressed(id);
}

}  // namespace gridmoor::kwin
