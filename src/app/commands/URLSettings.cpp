// App Group membership and launch at login from URLs.
#include "app/commands/URLSettings.h"

#include "app/base/ActionError.h"
#include "app/base/Report.h"
#include "app/edits/GroupEdits.h"
#include "app/settings/LoginItem.h"
#include "platform/Platform.h"

namespace gridmoor::URLSettings {

// The commands check their URL values before changing anything and post a "URL" failure rather
// than throw, so a refused command leaves the settings as they were. Group edits then go through
// the GroupEdits runner calls, and the login switch goes to LoginItem.
void groupAdd(const std::optional<std::string>& app, const std::optional<std::string>& name) {
    if (!app || app->empty()) {
        Report::fail("URL", ActionError::invalid("groupadd needs &app=<bundle id>"));
        return;
    }
    if (!Platform::ws().installedApp(*app)) {
        Report::fail("URL", ActionError::invalid("groupadd: no app with bundle id " + *app +
                                                 " is installed"));
        return;
    }
    // A missing name is passed on as an empty one, which the name rules in GroupEdits::add refuse.
    GroupEdits::runAdd(*app, name.value_or(""), std::nullopt);
}

void groupRemove(const std::optional<std::string>& app, const std::optional<std::string>& name) {
    if (!app || app->empty() || !name || name->empty()) {
        Report::fail("URL", ActionError::invalid("groupremove needs &app= and &name="));
        return;
    }
    // There is no installed check here, so an application that is gone from the machine can still
    // be taken out of a group.
    GroupEdits::runRemove(*app, *name);
}

void login(const std::optional<std::string>& on) {
    // Leaving out &on= means switching on, but an empty value is refused below.
    if (!on || *on == "1") {
        LoginItem::set(true);
    } else if (*on == "0") {
        LoginItem::set(false);
    } else {
        Report::fail("URL", ActionError::invalid("login: on must be 0 or 1, got " + *on));
    }
}

}  // namespace gridmoor::URLSettings
