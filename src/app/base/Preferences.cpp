// Reading and writing the QSettings preferences.
#include "app/base/Preferences.h"

#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#ifndef GRIDMOOR_SITE_URL
#define GRIDMOOR_SITE_URL ""
#endif
#ifndef GRIDMOOR_SITE_HOST
#define GRIDMOOR_SITE_HOST ""
#endif
#ifndef GRIDMOOR_STORE_HOST
#define GRIDMOOR_STORE_HOST "flathub.org"
#endif

namespace gridmoor::Preferences {
namespace {
// The file QSettings' user scope names for "Gridmoor"/"Gridmoor", found afresh on each use: Qt
// remembers the user scope's folder from its first use, which would tie every later test (each
// with a private $XDG_CONFIG_HOME) to the first one's preferences.
QSettings store() {
    return QSettings(QString::fromStdString(file()), QSettings::IniFormat);
}
}  // namespace

std::string file() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return (folder + "/Gridmoor/Gridmoor.conf").toStdString();
}

std::string site() {
    std::string url = store().value("site", QString(GRIDMOOR_SITE_URL)).toString().toStdString();
    while (url.ends_with('/'))
        url.pop_back();
    return url;
}

void setSite(const std::string& url) {
    QSettings settings = store();
    if (url.empty()) {
        settings.remove("site");
    } else {
        settings.setValue("site", QString::fromStdString(url));
    }
}

std::string siteHost() {
    QString host = store().value("siteHost", QString(GRIDMOOR_SITE_HOST)).toString();
    if (host.isEmpty()) host = QUrl(QString::fromStdString(site())).host();
    return host.toStdString();
}

std::string storeHost() {
    return store().value("storeHost", QString(GRIDMOOR_STORE_HOST)).toString().toStdString();
}

void setHosts(const std::string& site, const std::string& store) {
    QSettings settings = Preferences::store();
    settings.setValue("siteHost", QString::fromStdString(site));
    settings.setValue("storeHost", QString::fromStdString(store));
}

std::set<std::string> newsDismissed() {
    std::set<std::string> ids;
    for (const QString& id : store().value("newsDismissed").toStringList())
        ids.insert(id.toStdString());
    return ids;
}

void setNewsDismissed(const std::set<std::string>& ids) {
    QStringList list;
    for (const std::string& id : ids)
        list.push_back(QString::fromStdString(id));
    store().setValue("newsDismissed", list);
}

std::optional<bool> shareUsage() {
    const QVariant value = store().value("shareUsage");
    // The file form keeps a boolean as the text "true" or "false".
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        if (value.toString() == "true") return true;
        if (value.toString() == "false") return false;
    }
    return std::nullopt;
}

void setShareUsage(bool share) {
    store().setValue("shareUsage", share);
}

std::string usageInstall() {
    QSettings settings = store();
    QString install = settings.value("usageInstall").toString();
    if (install.isEmpty()) {
        install = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        settings.setValue("usageInstall", install);
    }
    return install.toStdString();
}

}  // namespace gridmoor::Preferences
