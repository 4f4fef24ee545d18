// The process's network manager, owned by the application object.
#include "net/Manager.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>

namespace gridmoor::net {

QNetworkAccessManager& manager() {
    static QPointer<QNetworkAccessManager> shared;
    if (shared.isNull()) shared = new QNetworkAccessManager(QCoreApplication::instance());
    return *shared;
}

void neverCached(QNetworkRequest& request) {
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
}

}  // namespace gridmoor::net
