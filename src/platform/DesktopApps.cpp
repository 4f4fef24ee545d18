// What every backend answers alike about applications.
#include "platform/DesktopApps.h"

#include <QProcess>
#include <QString>

namespace gridmoor {

// Answers questions about applications from two sources, the desktop entries and the list of
// running processes. Entries come first; what a process or its window says of itself fills in
// where no entry fits. URLs go to xdg-open.
std::vector<RunningApp> appsWithBundle(std::vector<RunningApp> running, std::string_view bundleId) {
    // An application with no identifier compares unequal too, so it is dropped.
    std::erase_if(running, [&](const RunningApp& app) { return app.bundleId != bundleId; });
    return running;
}

std::optional<InstalledApp> installedApp(DesktopEntries& entries, std::string_view bundleId,
                                         const std::vector<RunningApp>& running) {
    if (auto entry = entries.byId(bundleId))
        return InstalledApp{entry->path, entry->name.empty() ? entry->id : entry->name};
    // A program without an entry is known while it runs, by the name it runs under.
    for (const RunningApp& app : running)
        if (app.bundleId == bundleId)
            return InstalledApp{executableOf(app.pid).string(),
                                app.localizedName.value_or(*app.bundleId)};
    return std::nullopt;
}

std::vector<std::pair<std::string, InstalledApp>> installedApps(DesktopEntries& entries) {
    std::vector<std::pair<std::string, InstalledApp>> out;
    for (const DesktopEntry& entry : entries.all())
        out.push_back({entry.id, InstalledApp{entry.path, entry.name}});
    return out;
}

void nameFromWindow(RunningApp& app, DesktopEntries& entries, const std::string& wmClass,
                    const std::string& desktopId) {
    // An executable that cannot be read gives an empty string here, not an error.
    const ProgramHints hints{wmClass, {}, executableOf(app.pid).filename().string(), desktopId};
    if (auto entry = entries.match(hints)) {
        app.bundleId = entry->id;
        app.localizedName = entry->name.empty() ? entry->id : entry->name;
        return;
    }
    // The id prefers the desktop id and the name prefers the class: "org.example.Editor" with
    // class "editor" is shown as "editor". With both empty, the application keeps what it had.
    const std::string& id = desktopId.empty() ? wmClass : desktopId;
    if (!id.empty()) {
        app.bundleId = id;
        app.localizedName = wmClass.empty() ? id : wmClass;
    }
}

bool openWithDesktop(std::string_view url) {
    // Tells only whether xdg-open started, not whether it opened the URL.
    return QProcess::startDetached(
        QStringLiteral("xdg-open"),
        {QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()))});
}

}  // namespace gridmoor
