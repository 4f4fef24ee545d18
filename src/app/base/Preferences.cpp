// Reading and writing the QSettings preferences.
#include "app/base/Preferences.h"

#include <QHostAddress>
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

// The `site` key as written, or the build's default, without a trailing slash.
std::string configuredSite() {
    std::string url = store().value("site", QString(GRIDMOOR_SITE_URL)).toString().toStdString();
    while (url.ends_with('/'))
        url.pop_back();
    return url;
}

// The one check of the site every request and report goes to.
std::optional<std::string> refusal(const std::string& site) {
    if (site.empty()) return std::nullopt;
    const QUrl url(QString::fromStdString(site), QUrl::StrictMode);
    const QString host = url.host();
    if (url.isValid() && !host.isEmpty()) {
        if (url.scheme() == "https") return std::nullopt;
        if (url.scheme() == "http" && (host == "localhost" || QHostAddress(host).isLoopback()))
            return std::nullopt;
    }
    return "Site " + site +
           " is not used: only https is allowed (plain http only on a loopback address)";
}
}  // namespace

std::string file() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return (folder + "/Gridmoor/Gridmoor.conf").toStdString();
}

std::string site() {
    std::string url = configuredSite();
    return refusal(url) ? std::string() : url;
}

std::optional<std::string> siteProblem() {
    return refusal(configuredSite());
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
    if (host.isEmpty()) host = QUrl(QString::fromStdString(configuredSite())).host();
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

bool noTrayNoticeShown() {
    // Any value but the one written counts as not shown: shown once more is the safe side.
    return store().value("noTrayNoticeShown").toString() == "true";
}

void setNoTrayNoticeShown(bool shown) {
    store().setValue("noTrayNoticeShown", shown);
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
