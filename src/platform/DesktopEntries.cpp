// The XDG desktop entries of installed applications, and the matching of windows to them.
#include "platform/DesktopEntries.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

namespace gridmoor {
namespace fs = std::filesystem;
namespace {

// Builds a list of applications from the .desktop files under the XDG data folders and finds the
// entry that belongs to a window or an id. Both kinds of search go through one cached list, which
// is read again when the folders or their modification times change. Files are parsed one at a
// time, and folder order decides which of two files with the same id counts. A reference to the
// list shows new contents after a reload, so the searches hand out copies.
std::vector<fs::path> xdgDataDirs() {
    std::vector<fs::path> dirs;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home != nullptr && *home != '\0') {
        dirs.emplace_back(home);
    } else if (const char* h = std::getenv("HOME")) {
        dirs.push_back(fs::path(h) / ".local/share");
    }
    const char* list = std::getenv("XDG_DATA_DIRS");
    std::string_view rest =
        (list != nullptr && *list != '\0') ? list : "/usr/local/share:/usr/share";
    // The order is kept, since earlier folders win. Empty parts are skipped: "/a::/b" gives /a and
    // /b.
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const auto part = rest.substr(0, colon);
        if (!part.empty()) dirs.emplace_back(std::string(part));
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
    return dirs;
}

std::vector<fs::file_time_type> stamps(const std::vector<fs::path>& dirs) {
    std::vector<fs::file_time_type> out;
    for (const auto& d : dirs) {
        std::error_code ec;
        // A missing folder sets `ec` and yields the minimum time, so its stamp changes once the
        // folder appears.
        out.push_back(fs::last_write_time(d / "applications", ec));
    }
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal takes its length from `a` alone and would
    // read past a shorter `b`.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The locale names to try for Name[...], most specific first: ll_CC, then ll.
std::vector<std::string> localeKeys() {
    std::vector<std::string> keys;
    // The first variable that is set decides alone: LC_ALL=C with LANG=de_DE gives no keys, and
    // the plain Name is used.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value == nullptr || *value == '\0') continue;
        std::string locale = value;
        // "de_DE.UTF-8" becomes "de_DE", then also "de".
        locale = locale.substr(0, locale.find_first_of(".@"));
        if (locale == "C" || locale == "POSIX") break;
        keys.push_back(locale);
        const auto underscore = locale.find('_');
        if (underscore != std::string::npos) keys.push_back(locale.substr(0, underscore));
        break;
    }
    return keys;
}

std::string execProgramName(std::string_view exec) {
    // The first word that is not an environment assignment or the env wrapper.
    std::size_t i = 0;
    while (i < exec.size()) {
        while (i < exec.size() && exec[i] == ' ')
            ++i;
        std::size_t end = i;
        // A quoted word is taken whole, spaces included: "/opt/My App/run" in quotes gives "run".
        // An unclosed quote runs to the end.
        if (end < exec.size() && exec[end] == '"') {
            end = exec.find('"', i + 1);
            if (end == std::string_view::npos) end = exec.size();
            std::string word(exec.substr(i + 1, end - i - 1));
            return fs::path(word).filename().string();
        }
        while (end < exec.size() && exec[end] != ' ')
            ++end;
        std::string word(exec.substr(i, end - i));
        i = end;
        if (word.empty()) break;
        // So `env LANG=C /usr/bin/foo %U` gives "foo".
        if (word == "env" || word.find('=') != std::string::npos) continue;
        return fs::path(word).filename().string();
    }
    return {};
}

std::string withoutSuffix(std::string name, std::string_view suffix) {
    // A name that is nothing but the suffix is left alone, so the result is never emptied.
    if (name.size() > suffix.size() && name.ends_with(suffix))
        name.resize(name.size() - suffix.size());
    return name;
}

// The first entry that passes `fits`, preferring one whose Exec program is the executable.
template <typename Fits>
std::optional<DesktopEntry> pick(std::span<const DesktopEntry> entries, const ProgramHints& hints,
                                 Fits fits) {
    const DesktopEntry* first = nullptr;
    for (const auto& e : entries) {
        if (!fits(e)) continue;
        // Without the empty check, an unknown executable would match entries that have no Exec,
        // whose execName is empty as well.
        if (!hints.exeName.empty() && e.execName == hints.exeName) return e;
        if (first == nullptr) first = &e;
    }
    if (first == nullptr) return std::nullopt;
    return *first;
}

}  // namespace

// Tries the hints in a fixed order, each against all entries before the next. A hint that is empty
// or fits no entry falls through to the one after it.
std::optional<DesktopEntry> matchEntry(std::span<const DesktopEntry> entries,
                                       const ProgramHints& hints) {
    // What the window declares comes first: it names its entry outright.
    if (!hints.gtkApplicationId.empty()) {
        if (auto e = pick(entries, hints,
                          [&](const DesktopEntry& e) { return e.id == hints.gtkApplicationId; }))
            return e;
    }
    if (!hints.kdeDesktopFile.empty()) {
        const std::string id = withoutSuffix(hints.kdeDesktopFile, ".desktop");
        if (auto e = pick(entries, hints, [&](const DesktopEntry& e) { return e.id == id; }))
            return e;
    }
    if (!hints.bamfDesktopFile.empty()) {
        // The path is compared as well as the stem because ids carry their subfolder:
        // applications/kde/foo.desktop has the id "kde-foo", while its stem is only "foo".
        const std::string id = fs::path(hints.bamfDesktopFile).stem().string();
        if (auto e = pick(entries, hints, [&](const DesktopEntry& e) {
                return e.path == hints.bamfDesktopFile || e.id == id;
            }))
            return e;
    }
    if (!hints.wmClass.empty()) {
        if (auto e = pick(entries, hints,
                          [&](const DesktopEntry& e) { return e.startupWMClass == hints.wmClass; }))
            return e;
    }
    // Last resort, a guess by name: class "Firefox" finds the id "firefox".
    return pick(entries, hints, [&](const DesktopEntry& e) {
        const bool named =
            (!hints.wmClass.empty() && equalsIgnoringCase(e.id, hints.wmClass)) ||
            (!hints.wmInstance.empty() && equalsIgnoringCase(e.id, hints.wmInstance));
        // An entry declaring a different StartupWMClass belongs to other windows, so a fitting id
        // is not enough.
        return named && (e.startupWMClass.empty() || e.startupWMClass == hints.wmClass);
    });
}

// Gives none for a file that cannot be opened, is not an application, or is marked Hidden.
std::optional<DesktopEntry> readDesktopFile(const fs::path& file, std::string id) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::map<std::string, std::string, std::less<>> keys;
    bool inMainGroup = false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Other groups, such as those for desktop actions, have a Name and Exec of their own
            // that must not mix with the main ones.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        std::string value = line.substr(eq + 1);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        while (!value.empty() && value.front() == ' ')
            value.erase(value.begin());
        // emplace keeps the first value when a key is repeated.
        keys.emplace(std::move(key), std::move(value));
    }
    // An absent key reads as empty, so a file without Type is refused below.
    auto value = [&](std::string_view key) -> std::string {
        auto it = keys.find(key);
        return it == keys.end() ? std::string{} : it->second;
    };
    if (value("Type") != "Application" || value("Hidden") == "true") return std::nullopt;
    DesktopEntry entry;
    entry.id = std::move(id);
    entry.path = file.string();
    entry.name = value("Name");
    for (const auto& locale : localeKeys()) {
        const auto localized = value("Name[" + locale + "]");
        if (!localized.empty()) {
            entry.name = localized;
            break;
        }
    }
    entry.startupWMClass = value("StartupWMClass");
    entry.execName = execProgramName(value("Exec"));
    return entry;
}

// Folders given here replace those from the environment, which is otherwise read afresh on each
// call of entries().
DesktopEntries::DesktopEntries(std::vector<fs::path> dataDirs) : fixedDirs_(std::move(dataDirs)) {}

const std::vector<DesktopEntry>& DesktopEntries::entries() {
    auto dirs = fixedDirs_ ? *fixedDirs_ : xdgDataDirs();
    // Taken before the folders are read, so a change during the reading leaves an older stamp
    // behind and causes another reload.
    auto now = stamps(dirs);
    if (dirs == loadedDirs_ && now == loadedStamps_ && !loadedDirs_.empty()) return entries_;
    entries_.clear();
    std::set<std::string> seen;
    for (const auto& dir : dirs) {
        const fs::path apps = dir / "applications";
        std::error_code ec;
        std::vector<std::pair<std::string, fs::path>> found;
        // A missing folder sets `ec` and the loop never starts; an error while advancing ends this
        // folder but keeps what was found.
        for (auto it = fs::recursive_directory_iterator(apps, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file(ec) || it->path().extension() != ".desktop") continue;
            std::string id = fs::relative(it->path(), apps, ec).replace_extension().string();
            std::replace(id.begin(), id.end(), '/', '-');
            found.emplace_back(std::move(id), it->path());
        }
        // Directory order is unspecified. Sorting keeps the list, and so the first match, the same
        // from one load to the next.
        std::sort(found.begin(), found.end());
        for (auto& [id, path] : found) {
            // An earlier folder's file of the same id hides this one, even when it is hidden.
            if (!seen.insert(id).second) continue;
            if (auto entry = readDesktopFile(path, id)) entries_.push_back(std::move(*entry));
        }
    }
    loadedDirs_ = std::move(dirs);
    loadedStamps_ = std::move(now);
    return entries_;
}

std::optional<DesktopEntry> DesktopEntries::match(const ProgramHints& hints) {
    return matchEntry(entries(), hints);
}

std::optional<DesktopEntry> DesktopEntries::byId(std::string_view id) {
    for (const auto& e : entries())
        if (e.id == id) return e;
    return std::nullopt;
}

// Gives an empty path for a pid of zero or less, and when the process is gone or its link may not
// be read.
std::filesystem::path executableOf(int pid) {
    if (pid <= 0) return {};
    std::error_code ec;
    auto target = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    return ec ? fs::path{} : target;
}

}  // namespace gridmoor
