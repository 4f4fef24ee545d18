// Where Gridmoor keeps its files.
#include "app/base/Paths.h"

#include <QDir>

namespace gridmoor::Paths {
namespace {

// The XDG base-directory rule: a relative or empty value is ignored.
QString xdgDir(const char* variable, const char* fallbackUnderHome) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + "/" + fallbackUnderHome);
}

}  // namespace

QString dataDir() {
    return xdgDir("XDG_DATA_HOME", ".local/share") + "/Gridmoor";
}

QString dataFile(const QString& name) {
    return dataDir() + "/" + name;
}

QString autostartDir() {
    return xdgDir("XDG_CONFIG_HOME", ".config") + "/autostart";
}

}  // namespace gridmoor::Paths
