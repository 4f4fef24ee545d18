// The one network manager of the process, the work under way on it, and the end of both before
// the application object's.
#pragma once

#include <memory>

class QNetworkAccessManager;
class QNetworkRequest;
class QObject;

namespace gridmoor::net {

// Made on first use as a child of the QCoreApplication, so the application's destructor stops
// its network thread before the process's static objects go; a manager left to the end of the
// process would still be handling events while they are torn down. Made again for a new
// application, or after `shutdown`. Needs a QCoreApplication.
QNetworkAccessManager& manager();

// Makes `request` go to the server every time and leave nothing in a local cache: feeds,
// reports and releases are always wanted as the server has them now.
void neverCached(QNetworkRequest& request);

// A request or download under way.
class Work {
  public:
    virtual ~Work() = default;
    // Ends the work at once and for good, without an answer to its caller: its lookup is
    // abandoned and its reply aborted, which closes its connection.
    virtual void abandon() = 0;
};

// Keeps `work` alive until it calls `release`, or until the network ends and abandons it.
void hold(std::shared_ptr<Work> work);
void release(const Work* work);

// The main-thread object that lookups answer through and work queues its later steps on; it
// goes with the manager.
QObject& mailbox();

// Ends every piece of network work before the application object ends: requests and downloads
// under way are abandoned (no answer is delivered), lookups are abandoned, and the manager with
// its thread is deleted. The instance calls it after its event loop returns; an application
// object that ends without it calls it as it starts to go. Later requests make a new manager.
void shutdown();

}  // namespace gridmoor::net
