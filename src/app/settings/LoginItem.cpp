// Launch at login through an XDG autostart entry.
#include "app/settings/LoginItem.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "app/base/ActionError.h"
#include "app/base/JSONFile.h"
#include "app/base/Paths.h"
#include "app/base/Report.h"

namespace gridmoor::LoginItem {
namespace {
// Switches launch at login by writing or deleting one desktop entry, and reads the state back from
// that file instead of keeping it in memory. Turning it on builds the entry around the path that
// executablePath() picks. This variable overrides that path while it is not empty, so it has to be
// set before the entry is written.
QString executable;

QString executablePath() {
    if (!executable.isEmpty()) return executable;
    // Qt knows the application path only once an application object exists; before that the
    // process's own /proc link is resolved.
    if (QCoreApplication::instance() != nullptr) return QCoreApplication::applicationFilePath();
    return QFileInfo("/proc/self/exe").canonicalFilePath();
}

// Desktop-entry Exec quoting: the path is one argument, whatever characters it holds.
QString quotedArgument(const QString& path) {
    QString out = "\"";
    for (const QChar c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    // A literal percent sign must be doubled in Exec.
    return out.replace("%", "%%");
}

void writeEntry() {
    const QString text = QStringLiteral(
                             "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Gridmoor\n"
                             "Comment=Tile, cascade and restore application windows\n"
                             "Exec=%1\n"
                             "Icon=gridmoor\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n")
                             .arg(quotedArgument(executablePath()));
    JSONFile::writeBytes(file(), text.toUtf8(), true);
}
}  // namespace

QString file() {
    return Paths::autostartDir() + "/gridmoor.desktop";
}

bool enabled() {
    QFile entry(file());
    if (!entry.open(QIODevice::ReadOnly)) return false;
    bool inMainGroup = false;
    for (const QByteArray& raw : entry.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        // Each group header switches the flag, so a Hidden key in a later group does not count.
        if (line.startsWith('[')) inMainGroup = line == "[Desktop Entry]";
        // What follows the six letters must start with "=", so "Hidden = true" matches and
        // "HiddenItem=true" does not.
        if (inMainGroup && line.startsWith("Hidden") && line.mid(6).trimmed().startsWith('=') &&
            line.mid(line.indexOf('=') + 1).trimmed() == "true") {
            return false;
        }
    }
    return true;
}

void set(bool on) {
    try {
        if (on) {
            // Turning it off when there is no entry counts as success.
            writeEntry();
        } else if (QFileInfo::exists(file()) && !QFile::remove(file())) {
            throw FileError("could not remove " + file().toStdString());
        }
    } catch (const std::exception& error) {
        Report::fail("Launch at Login", error);
        return;
    }
    // The title comes from reading the file again, so it reports what is on disk, not what was
    // asked for.
    Report::post(Report::make(enabled() ? "Launch at Login on" : "Launch at Login off"), true);
}

void setExecutable(const QString& path) {
    executable = path;
}

}  // namespace gridmoor::LoginItem
