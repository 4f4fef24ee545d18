// Gridmoor's GNOME Shell extension as the shell knows it: whether it is installed, seen by the
// shell, enabled and running, and what the user can do when it is not.
#pragma once

#include <QDBusConnection>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/WindowSystem.h"

namespace gridmoor::gnome {

inline constexpr const char* extensionUuid = "gridmoor@brackwen.org";
// The extension's interface on the session bus (version 1).
inline constexpr const char* extensionService = "org.gridmoor.Shell";
inline constexpr const char* extensionPath = "/org/gridmoor/Shell";
inline constexpr const char* extensionInterface = "org.gridmoor.Shell1";

enum class ExtensionStatus {
    running,       // its interface answers
    notInstalled,  // no copy in any extension folder
    notLoaded,     // installed after the shell started: it is seen at the next log-in
    disabled,      // the shell knows it and has it switched off
    failed,        // the shell knows it and could not start it
    noShell,       // GNOME Shell does not answer
};

struct ExtensionInfo {
    ExtensionStatus status = ExtensionStatus::noShell;
    std::string error;  // the shell's own words when it failed
};

// What the user is told of a status.
AccessProblem wordsFor(const ExtensionInfo& info);

// The folders a copy of the extension is looked for in, in the shell's order: the user's data
// folder, then the system's.
std::vector<std::filesystem::path> extensionFolders();

class ShellExtension {
  public:
    // `uuid` names another extension only in tests.
    explicit ShellExtension(QDBusConnection bus, std::string uuid = extensionUuid)
        : bus_(std::move(bus)), uuid_(std::move(uuid)) {}

    // Asks the shell; `interfaceUp` says whether the extension's bus name has an owner.
    ExtensionInfo inspect(bool interfaceUp);
    // Switches the extension on where the shell knows it; false when the shell refused.
    bool enable();

  private:
    QDBusConnection bus_;
    std::string uuid_;
};

}  // namespace gridmoor::gnome
