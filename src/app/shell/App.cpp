// Start-up.
#include "app/shell/App.h"

#include "app/actions/CycleActions.h"
#include "app/actions/FrontTracker.h"
#include "app/actions/GatherActions.h"
#include "app/actions/LayoutActions.h"
#include "app/actions/UndoStore.h"
#include "app/arrangements/ArrangementStore.h"
#include "app/arrangements/AutoRestore.h"
#include "app/arrangements/SaveRestore.h"
#include "app/hotkeys/HotKeyBindings.h"
#include "app/settings/SettingsStore.h"
#include "platform/Platform.h"

namespace gridmoor::App {

std::map<std::string, std::function<void()>> builtInActions() {
    return {
        {"fit", [] { LayoutActions::fit(); }},
        {"cascade", [] { LayoutActions::cascade(); }},
        {"next", [] { CycleActions::step(1, false); }},
        {"previous", [] { CycleActions::step(-1, false); }},
        {"undo", [] { Report::post(UndoStore::undo(), true); }},
        {"gather", [] { GatherActions::gather(); }},
        {"tidyAll", [] { GatherActions::tidyAll(); }},
        {"restoreDefault", [] { AutoRestore::run(std::nullopt, false); }},
    };
}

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
    HotKeyBindings::setActions(builtInActions());
    HotKeyBindings::setArrangementRestorer(
        [](const Arrangement& a) { return std::optional(ArrangementActions::restoreBody(a)); });
    HotKeyBindings::reload();
    for (const std::string& problem : HotKeyBindings::problems()) {
        ws.log("Gridmoor: Hotkey " + problem);
    }
}

void start(const std::function<void()>& listenForCommands) {
    loadAll();
    FrontTracker::shared().start();
    AutoRestore::start();
    listenForCommands();
    WindowSystem& ws = Platform::ws();
    if (!ws.isTrusted()) ws.requestTrust();
}

}  // namespace gridmoor::App
