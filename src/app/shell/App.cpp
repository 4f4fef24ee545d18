// Start-up.
#include "app/shell/App.h"

#include <QCoreApplication>
#include <QPointer>

#include "app/actions/Animator.h"
#include "app/actions/CycleActions.h"
#include "app/actions/UndoStore.h"
#include "app/arrangements/ArrangementStore.h"
#include "app/base/ModalGate.h"
#include "app/commands/BuiltInRun.h"
#include "app/commands/URLTrigger.h"
#include "app/hotkeys/HotKeyBindings.h"
#include "app/menu/StatusMenu.h"
#include "app/menu/TrayMenu.h"
#include "app/news/News.h"
#include "app/restore/AutoRestore.h"
#include "app/restore/SaveRestore.h"
#include "app/settings/SettingsStore.h"
#include "app/settingsui/SettingsWindow.h"
#include "app/targets/FrontTracker.h"
#include "app/updates/Updater.h"
#include "app/usage/Daily.h"
#include "app/usage/UsageSender.h"
#include "app/usage/UsageStore.h"
#include "platform/Platform.h"

namespace gridmoor::App {
namespace {
QPointer<TrayMenu> tray;
}  // namespace

void loadAll() {
    WindowSystem& ws = Platform::ws();
    SettingsStore::load();
    if (const auto* error = std::get_if<SettingsStore::LoadError>(&SettingsStore::current())) {
        ws.log("Gridmoor: settings.json: " + error->text);
    }
    ArrangementStore::load();
    if (const auto* error = std::get_if<ArrangementStore::LoadError>(&ArrangementStore::loaded())) {
        ws.log("Gridmoor: arrangements.json: " + error->text);
    }
    HotKeyBindings::setActions(BuiltInRun::handlers());
    HotKeyBindings::setArrangementRestorer(
        [](const Arrangement& a) { return std::optional(ArrangementActions::restoreBody(a)); });
    HotKeyBindings::reload();
    for (const std::string& problem : HotKeyBindings::problems()) {
        ws.log("Gridmoor: Hotkey " + problem);
    }
}

void resetState() {
    Animator::stopTimer();
    Animator::waiting().clear();
    UndoStore::reset();
    CycleActions::clear();
    HotKeyBindings::reset();
    SettingsStore::reset();
    ArrangementStore::reset();
    Report::resetLast();
    FrontTracker::shared().reset();
    URLTrigger::setSettingsOpener(nullptr);
    ModalGate::reset();
    News::reset();
    UsageStore::reset();
    UsageSender::reset();
    Daily::reset();
    Updater::shared().reset();
}

void start(const std::function<void()>& listenForCommands,
           const std::function<void()>& displayLost) {
    loadAll();
    // Before the menu and the settings window, so both always find a controller.
    Updater::shared().start();
    Daily::start();
    FrontTracker::shared().start();
    AutoRestore::start();
    StatusMenu::setQuit([] { QCoreApplication::quit(); });
    URLTrigger::setSettingsOpener([] { SettingsWindow::present(); });
    // Without its display an instance can do nothing, yet would hold the command socket.
    Platform::ws().onConnectionLost(displayLost);
    // Deleted by stop(); the application object is only the owner of last resort.
    tray = new TrayMenu;
    tray->setParent(QCoreApplication::instance());
    tray->start();
    listenForCommands();
    WindowSystem& ws = Platform::ws();
    if (!ws.isTrusted()) ws.requestTrust();
}

void stop() {
    // A menu that has been shown holds a window of the toolkit's display connection; deleted
    // with the application object's children, after that connection is closed, it would crash.
    delete tray.data();
}

}  // namespace gridmoor::App
