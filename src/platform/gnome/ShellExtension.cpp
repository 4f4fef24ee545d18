// Gridmoor's GNOME Shell extension as the shell knows it.
#include "platform/gnome/ShellExtension.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QVariantMap>
#include <cstdlib>
#include <sstream>

namespace gridmoor::gnome {
namespace {

const QString shellService = QStringLiteral("org.gnome.Shell");

// Only builds the message: the caller appends the uuid as the argument and sends it, so inspect
// and enable address the same object and interface.
QDBusMessage extensionsCall(const QString& method) {
    return QDBusMessage::createMethodCall(shellService, QStringLiteral("/org/gnome/Shell"),
                                          QStringLiteral("org.gnome.Shell.Extensions"), method);
}

// The shell's extension states (its ExtensionState): 1 enabled, 2 disabled, 3 error,
// 4 out of date, 6 initialized (known, never enabled).
constexpr int enabledState = 1, errorState = 3, outOfDateState = 4;

// A variable set to nothing reads the same as one that is not set, so the callers need only test
// for empty before they fall back.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

// With HOME=/home/ann and neither XDG variable set, this gives /home/ann/.local/share,
// /usr/local/share and /usr/share in that order, each with gnome-shell/extensions appended. The
// folders are not checked for existence here.
std::vector<std::filesystem::path> extensionFolders() {
    std::vector<std::filesystem::path> out;
    std::string dataHome = env("XDG_DATA_HOME");
    // With neither variable set the user's folder is left out, as a path built from an empty home
    // would point to the wrong place.
    if (dataHome.empty() && !env("HOME").empty()) dataHome = env("HOME") + "/.local/share";
    if (!dataHome.empty())
        out.emplace_back(std::filesystem::path(dataHome) / "gnome-shell/extensions");
    std::string dirs = env("XDG_DATA_DIRS");
    if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
    std::istringstream in(dirs);
    // Empty pieces are skipped: "/a::/b" gives two folders. An empty piece would become a relative
    // path, looked up from the current directory.
    for (std::string dir; std::getline(in, dir, ':');)
        if (!dir.empty()) out.emplace_back(std::filesystem::path(dir) / "gnome-shell/extensions");
    return out;
}

// The checks run from the surest to the least sure: a live interface settles it without a call,
// then the shell's answer counts, and the disk is looked at only when the shell does not know the
// uuid. The call blocks the calling thread for up to 3 seconds.
ExtensionInfo ShellExtension::inspect(bool interfaceUp) {
    if (interfaceUp) return {ExtensionStatus::running, {}};
    auto call = extensionsCall(QStringLiteral("GetExtensionInfo"));
    call << QString::fromStdString(uuid_);
    const QDBusReply<QVariantMap> reply = bus_.call(call, QDBus::Block, 3000);
    // An error, a timeout and a reply of another type all end here, so noShell means no usable
    // answer.
    if (!reply.isValid()) return {ExtensionStatus::noShell, {}};
    const QVariantMap info = reply.value();
    // A valid but empty map is how the shell says it does not know the uuid; the disk then tells a
    // copy not yet loaded from none at all.
    if (info.isEmpty()) {
        // The shell reads extension folders only when it starts.
        std::error_code ignored;
        // The error_code form of exists does not throw, so a folder that cannot be read counts as
        // one without a copy and the search goes on.
        for (const auto& folder : extensionFolders())
            if (std::filesystem::exists(folder / uuid_ / "metadata.json", ignored))
                return {ExtensionStatus::notLoaded, {}};
        return {ExtensionStatus::notInstalled, {}};
    }
    // A missing or non-numeric state becomes 0, which matches none of the tests below and ends as
    // disabled.
    const int state = info.value(QStringLiteral("state")).toInt();
    if (state == errorState || state == outOfDateState) {
        std::string error = info.value(QStringLiteral("error")).toString().toStdString();
        // Only the out-of-date state gets words of its own here. An error state without text stays
        // empty, and wordsFor then closes its sentence with a full stop.
        if (error.empty() && state == outOfDateState)
            error = "it was not made for this version of GNOME Shell";
        return {ExtensionStatus::failed, error};
    }
    // Enabled, yet its interface is not up: it is starting, or it broke on the way.
    if (state == enabledState) return {ExtensionStatus::failed, "its interface does not answer"};
    // Takes in states 2 and 6 and any other number not tested above.
    return {ExtensionStatus::disabled, {}};
}

// False covers a failed call as well as a refusal. True is only the shell's answer to the request;
// whether the interface came up is for a later inspect to find out.
bool ShellExtension::enable() {
    auto call = extensionsCall(QStringLiteral("EnableExtension"));
    call << QString::fromStdString(uuid_);
    const QDBusReply<bool> reply = bus_.call(call, QDBus::Block, 3000);
    return reply.isValid() && reply.value();
}

AccessProblem wordsFor(const ExtensionInfo& info) {
    const std::string heading = "Gridmoor cannot reach other applications' windows";
    // There is no default case, so a compiler that checks enum switches can point out a status
    // added without words.
    switch (info.status) {
        case ExtensionStatus::running:
            return {};
        case ExtensionStatus::notInstalled:
            return {"GNOME Shell Extension Missing",
                    "the Gridmoor GNOME Shell extension is not installed", heading,
                    "On GNOME, Gridmoor reaches windows through a GNOME Shell extension of its "
                    "own, and none is installed. Install Gridmoor's package again (it brings the "
                    "extension), then log out and log in once."};
        case ExtensionStatus::notLoaded:
            return {"Log Out and In to Finish Installing",
                    "GNOME Shell has not loaded the Gridmoor extension yet; log out and in once",
                    heading,
                    "Gridmoor's GNOME Shell extension is installed, but GNOME Shell looks for "
                    "extensions only when you log in. Log out and log in once; Gridmoor then "
                    "reaches windows by itself."};
        case ExtensionStatus::disabled:
            return {"GNOME Shell Extension Disabled",
                    "the Gridmoor GNOME Shell extension is switched off", heading,
                    "Gridmoor's GNOME Shell extension is switched off. Gridmoor has asked GNOME "
                    "Shell to switch it on; if windows stay out of reach, switch on \"Gridmoor\" "
                    "in the Extensions app."};
        case ExtensionStatus::failed:
            return {"GNOME Shell Extension Failed",
                    "the Gridmoor GNOME Shell extension did not start", heading,
                    "GNOME Shell could not run Gridmoor's extension" +
                        (info.error.empty() ? std::string(".") : ": " + info.error + ".") +
                        " Install the Gridmoor release made for your version of GNOME, then log "
                        "out and log in once."};
        case ExtensionStatus::noShell:
            return {"GNOME Shell Not Answering", "GNOME Shell does not answer", heading,
                    "GNOME Shell does not answer on the session bus, so no window can be listed "
                    "or moved. Log out and log in again."};
    }
    // Reached only by a value outside the enum; it gives the same empty problem as running.
    return {};
}

}  // namespace gridmoor::gnome
