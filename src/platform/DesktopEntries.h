// The XDG desktop entries of installed applications, and the matching of windows to them.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gridmoor {

struct DesktopEntry {
    std::string id;    // the desktop-file id: path below applications/, '/' as '-', no ".desktop"
    std::string path;  // the file
    std::string name;  // Name in the user's language, else Name
    std::string startupWMClass;
    std::string execName;  // the file name of Exec's program
};

// What a window tells about the program behind it.
struct ProgramHints {
    std::string wmClass;
    std::string wmInstance;
    std::string exeName;  // the file name of the process's executable, when known
    // The desktop file the window declares, as the toolkits set it: an id, an id or file name,
    // a path.
    std::string gtkApplicationId{}, kdeDesktopFile{}, bamfDesktopFile{};
};

// The entry that names a window's program, or nothing. Only what the window says about itself
// makes a match: the desktop file it declares, else an entry whose StartupWMClass is its class,
// else one whose id is its class or instance (ignoring case) and that claims no other class.
// The executable's name only chooses among entries that match so, because an interpreter's
// entry would otherwise swallow every program it runs; and since an entry matched by class
// names windows of that class only, programs of different classes never share one.
std::optional<DesktopEntry> matchEntry(std::span<const DesktopEntry> entries,
                                       const ProgramHints& hints);

class DesktopEntries {
  public:
    // Searches $XDG_DATA_HOME and $XDG_DATA_DIRS (with their defaults), read at each lookup.
    DesktopEntries() = default;
    // Searches exactly these data folders, in order of precedence.
    explicit DesktopEntries(std::vector<std::filesystem::path> dataDirs);

    // `matchEntry` over the installed entries.
    std::optional<DesktopEntry> match(const ProgramHints& hints);
    std::optional<DesktopEntry> byId(std::string_view id);
    // Every visible application's entry, the one that takes precedence for each id.
    const std::vector<DesktopEntry>& all() { return entries(); }

  private:
    const std::vector<DesktopEntry>& entries();

    std::optional<std::vector<std::filesystem::path>> fixedDirs_;
    std::vector<std::filesystem::path> loadedDirs_;
    std::vector<std::filesystem::file_time_type> loadedStamps_;
    std::vector<DesktopEntry> entries_;
};

// The executable a process runs, to tell programs apart by; empty when it cannot be read.
std::filesystem::path executableOf(int pid);

// One desktop file's entry; nothing when it is not a visible application.
std::optional<DesktopEntry> readDesktopFile(const std::filesystem::path& file, std::string id);

}  // namespace gridmoor
