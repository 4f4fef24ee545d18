// The process's network manager and the work under way on it, owned by the application object.
#include "net/Manager.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <map>

#include "net/Resolver.h"

namespace gridmoor::net {
namespace {

// The manager and the work under way, which end together.
class Network final : public QObject {
  public:
    explicit Network(QObject* parent) : QObject(parent), manager(new QNetworkAccessManager(this)) {}
    // Before the manager, a child, goes: replies aborted while it still exists close their
    // connections, and no lookup answers to an object that is gone.
    ~Network() override {
        while (!work.empty()) {
            for (auto& [key, item] : std::exchange(work, {}))
                item->abandon();
        }
        abandonLookups();
    }
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    QNetworkAccessManager* manager;
    std::map<const Work*, std::shared_ptr<Work>> work;
};

QPointer<Network>& current() {
    static QPointer<Network> network;
    return network;
}

// Whether this application object ends the network as it starts to go.
bool endsWithApplication = false;

Network& network() {
    QPointer<Network>& shared = current();
    if (shared.isNull()) shared = new Network(QCoreApplication::instance());
    if (!endsWithApplication) {
        // A post routine runs while the application object still exists, unlike the deletion of
        // its children: the network thread's last steps (closing cached TLS connections) still
        // find it there.
        endsWithApplication = true;
        qAddPostRoutine([] {
            endsWithApplication = false;
            shutdown();
        });
    }
    return *shared;
}

}  // namespace

QNetworkAccessManager& manager() {
    return *network().manager;
}

void neverCached(QNetworkRequest& request) {
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
}

void hold(std::shared_ptr<Work> work) {
    const Work* key = work.get();
    network().work.emplace(key, std::move(work));
}

void release(const Work* work) {
    if (Network* shared = current().data()) shared->work.erase(work);
}

QObject& mailbox() {
    return network();
}

void shutdown() {
    delete current().data();
}

}  // namespace gridmoor::net
