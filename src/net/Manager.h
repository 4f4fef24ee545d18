// The one network manager of the process, which lives and dies with the application object.
#pragma once

class QNetworkAccessManager;
class QNetworkRequest;

namespace gridmoor::net {

// Made on first use as a child of the QCoreApplication, so the application's destructor stops
// its network thread before the process's static objects go; a manager left to the end of the
// process would still be handling events while they are torn down. Made again for a new
// application. Needs a QCoreApplication.
QNetworkAccessManager& manager();

// Makes `request` go to the server every time and leave nothing in a local cache: feeds,
// reports and releases are always wanted as the server has them now.
void neverCached(QNetworkRequest& request);

}  // namespace gridmoor::net
