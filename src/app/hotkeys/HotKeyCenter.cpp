// Registration of hotkeys with the window system, and delivery of presses.
#include "app/hotkeys/HotKeyCenter.h"

#include <cstdint>
#include <map>
#include <vector>

#include "app/base/ModalGate.h"
#include "platform/Platform.h"

namespace gridmoor::HotKeyCenter {
namespace {
// The ids the window system accepted, which are also the keys of `handlers`; the two are filled
// and emptied together.
std::vector<std::uint32_t> registered;
std::map<std::uint32_t, Handler> handlers;
bool callbackInstalled = false;

void deliver(std::uint32_t id) {
    const auto found = handlers.find(id);
    // A press whose id has no handler is dropped, for instance one delivered after clear().
    if (found == handlers.end()) return;
    // A handler may reload the bindings and so replace itself while it runs.
    const Handler handler = found->second;
    ModalGate::runOrQueue(handler);
}
}  // namespace

std::optional<std::string> registerCombo(const KeyCombo& combo, Handler handler) {
    if (!callbackInstalled) {
        Platform::ws().onHotKey(deliver);
        callbackInstalled = true;
    }
    // Entries leave `handlers` only all at once, so size plus one is always free: with two stored,
    // the next id is 3. A refused combo stores nothing, and its id goes to the next attempt.
    const auto id = static_cast<std::uint32_t>(handlers.size() + 1);
    const int status = Platform::ws().registerHotKey(id, combo.keyCode, combo.carbonMods);
    if (status == WindowSystem::hotKeyExists) return "already used by another app";
    if (status != 0) return "error " + std::to_string(status);
    registered.push_back(id);
    handlers[id] = std::move(handler);
    return std::nullopt;
}

void clear() {
    // The ids must be released before the list is emptied, since it is the only record of what to
    // release.
    for (const std::uint32_t id : registered)
        Platform::ws().unregisterHotKey(id);
    registered.clear();
    handlers.clear();
}

void reset() {
    registered.clear();
    handlers.clear();
    callbackInstalled = false;
}

}  // namespace gridmoor::HotKeyCenter
