// The settings commands of URLs: App Group membership and launch at login.
#pragma once

#include <optional>
#include <string>

namespace gridmoor::URLSettings {

void groupAdd(const std::optional<std::string>& app, const std::optional<std::string>& name);
void groupRemove(const std::optional<std::string>& app, const std::optional<std::string>& name);
void login(const std::optional<std::string>& on);

}  // namespace gridmoor::URLSettings
