// Reading and writing the QSettings preferences.
#include "app/base/Preferences.h"

#include <QSettings>

#ifndef GRIDMOOR_SITE_URL
#define GRIDMOOR_SITE_URL ""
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

}  // namespace gridmoor::Preferences
