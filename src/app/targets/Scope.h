// What an action works on: one application, or the App Group it belongs to.
#pragma once

#include <string>
#include <vector>

#include "app/ax/AXWindow.h"
#include "platform/WindowSystem.h"

namespace gridmoor {

struct Arrangement;

struct Scope {
    // A bundle identifier, or "group/<group name>".
    std::string id;
    // Shown to the user: the application's name or the group name.
    std::string name;
    std::vector<std::string> bundleIds;

    // The scope of an application under the settings in force. Throws ActionError.
    static Scope of(const RunningApp& app);
    // The scope an arrangement belongs to now. Throws ActionError.
    static Scope of(const Arrangement& arrangement);
    // The running applications of the scope, member by member; members not running add nothing.
    static std::vector<RunningApp> apps(const Scope& scope);

    friend bool operator==(const Scope&, const Scope&) = default;
};

inline constexpr std::string_view groupPrefix = "group/";

namespace AppWindows {
// The windows of every running application of a scope, application by application.
std::vector<AXWindow> of(const Scope& scope);
}  // namespace AppWindows

}  // namespace gridmoor
