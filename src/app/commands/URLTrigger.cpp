// Dispatch of command URLs.
#include "app/commands/URLTrigger.h"

#include <map>

#include "app/actions/DumpFrames.h"
#include "app/actions/LayoutActions.h"
#include "app/base/ActionError.h"
#include "app/base/BuiltInActions.h"
#include "app/base/Text.h"
#include "app/commands/BuiltInRun.h"
#include "app/commands/CommandURL.h"
#include "app/commands/URLArrangements.h"
#include "app/commands/URLSettings.h"
#include "app/settings/SettingsStore.h"
#include "app/targets/FrontTracker.h"
#include "platform/Platform.h"

namespace gridmoor::URLTrigger {
namespace {
std::function<void()> settingsOpener;

// A query name as it may be shown: anything but plain printable ASCII percent-encoded.
std::string printable(const std::string& key) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : key) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7f && c != '%') {
            out += c;
        } else {
            out += {'%', hex[byte >> 4], hex[byte & 0xf]};
        }
    }
    return out;
}

void dispatch(const CommandURL& url, const std::string& text) {
    const std::string& action = url.action;
    if (action == "restore" && url.value("name")) {
        LayoutActions::run("Restore", {}, [&] {
            return std::optional(URLArrangements::restore(*url.value("name")));
        });
    } else if (const auto builtIn = BuiltInActions::byURLName(action)) {
        BuiltInRun::run(*builtIn);
    } else if (action == "save") {
        LayoutActions::run("Save Arrangement", {},
                           [&] { return std::optional(URLArrangements::save(url.value("name"))); });
    } else if (action == "dump") {
        DumpFrames::write();
    } else if (action == "groupadd") {
        URLSettings::groupAdd(url.value("app"), url.value("name"));
    } else if (action == "groupremove") {
        URLSettings::groupRemove(url.value("app"), url.value("name"));
    } else if (action == "settings") {
        openSettings();
    } else if (action == "login") {
        URLSettings::login(url.value("on"));
    } else {
        Report::fail("URL", ActionError::invalid("unknown action in " + text));
    }
}
}  // namespace

void handle(const std::string& text) {
    // What is not a URL at all never reaches a command, as with any other malformed event.
    const auto url = CommandURL::parse(text);
    if (!url) return;
    // A name that is not plain text could be saved but never asked for again, and would cut
    // the printed report and the log line short.
    for (const auto& [key, value] : url->query) {
        if (!Text::isPlain(key) || (value && !Text::isPlain(*value))) {
            Report::fail("URL", ActionError::invalid("\"" + printable(key) +
                                                     "\" must be UTF-8 text without control "
                                                     "characters"));
            ReportFile::write();
            return;
        }
    }
    FrontTracker& front = FrontTracker::shared();
    bool run = true;
    if (const auto bundle = url->value("bundle")) {
        const auto running = Platform::ws().runningApps(*bundle);
        if (running.empty()) {
            Report::fail("URL " + text, ActionError::notRunning(*bundle));
            run = false;
        } else {
            front.forced = running.front();
        }
    }
    // The named application is in force for this command only, whatever happens in it.
    struct ClearForced {
        FrontTracker& front;
        ~ClearForced() { front.forced.reset(); }
    } clearForced{front};
    if (run) dispatch(*url, text);
    ReportFile::write();
}

void openSettings() {
    if (settingsOpener) {
        settingsOpener();
        return;
    }
    Report::fail("Settings", ActionError::invalid("there is no settings window yet; edit " +
                                                  SettingsStore::file().toStdString() +
                                                  " and start Gridmoor again"));
}

void setSettingsOpener(std::function<void()> open) {
    settingsOpener = std::move(open);
}

}  // namespace gridmoor::URLTrigger
