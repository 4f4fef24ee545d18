// Reading and writing the QSettings preferences.
#include "app/base/Preferences.h"

#include <QSettings>
#include <QUrl>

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
QSettings store() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, "Gridmoor", "Gridmoor");
}
}  // namespace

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

}  // namespace gridmoor::Preferences
