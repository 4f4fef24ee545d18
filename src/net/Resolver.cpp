// Lookups on plain threads: the worker hands its answer to the main thread only while the lookup
// is wanted, and from then on touches nothing but its own state.
#include "net/Resolver.h"

#include <netdb.h>
#include <sys/socket.h>

#include <QObject>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace gridmoor::net {
namespace {

// What the worker found, as plain values.
struct Found {
    std::vector<sockaddr_storage> addresses;
    std::string error;
};

// Shared by the worker and the main thread.
struct Shared {
    std::mutex mutex;
    // Set on the main thread, under the mutex; once set the worker posts nothing.
    bool abandoned = false;
    // Posted to by the worker, under the mutex and only while not abandoned.
    QObject* mailbox = nullptr;
    // Main thread only.
    std::function<void(Resolution)> done;
};

// The lookups not yet answered or abandoned, main thread only. Never destroyed, so that an
// application ended during the process's own end still finds it.
std::vector<std::weak_ptr<Shared>>& open() {
    static auto* lookups = new std::vector<std::weak_ptr<Shared>>;
    return *lookups;
}

void abandon(Shared& shared) {
    {
        const std::lock_guard lock(shared.mutex);
        shared.abandoned = true;
    }
    shared.done = nullptr;
}

void deliver(const std::shared_ptr<Shared>& shared, const Found& found) {
    if (shared->abandoned) return;
    std::erase_if(open(), [&](const std::weak_ptr<Shared>& entry) {
        return entry.expired() || entry.lock() == shared;
    });
    Resolution resolution;
    for (const sockaddr_storage& storage : found.addresses) {
        const QHostAddress address(reinterpret_cast<const sockaddr*>(&storage));
        if (!address.isNull() && std::find(resolution.addresses.begin(), resolution.addresses.end(),
                                           address) == resolution.addresses.end())
            resolution.addresses.push_back(address);
    }
    if (resolution.addresses.empty()) {
        resolution.error = found.error.empty() ? QStringLiteral("no address")
                                               : QString::fromStdString(found.error);
    }
    auto done = std::move(shared->done);
    if (done) done(std::move(resolution));
}

void post(const std::shared_ptr<Shared>& shared, Found found) {
    const std::lock_guard lock(shared->mutex);
    if (shared->abandoned) return;
    QMetaObject::invokeMethod(
        shared->mailbox, [shared, found = std::move(found)] { deliver(shared, found); },
        Qt::QueuedConnection);
}

void work(const std::shared_ptr<Shared>& shared, const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int code = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
    Found found;
    if (code != 0) {
        found.error = code == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(code);
    } else {
        for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
            if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
            sockaddr_storage storage{};
            std::memcpy(&storage, entry->ai_addr,
                        std::min<std::size_t>(entry->ai_addrlen, sizeof storage));
            found.addresses.push_back(storage);
        }
        ::freeaddrinfo(list);
    }
    post(shared, std::move(found));
}

class Pending final : public Lookup {
  public:
    explicit Pending(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    ~Pending() override { abandon(*shared_); }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;

  private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace

std::unique_ptr<Lookup> lookUp(const QString& host, QObject& mailbox,
                               std::function<void(Resolution)> done) {
    auto shared = std::make_shared<Shared>();
    shared->mailbox = &mailbox;
    shared->done = std::move(done);
    std::erase_if(open(), [](const std::weak_ptr<Shared>& entry) { return entry.expired(); });
    open().push_back(shared);
    try {
        std::thread(work, shared, host.toStdString()).detach();
    } catch (const std::system_error& error) {
        post(shared, Found{{}, std::string("cannot start a lookup: ") + error.what()});
    }
    return std::make_unique<Pending>(std::move(shared));
}

void abandonLookups() {
    for (const std::weak_ptr<Shared>& entry : std::exchange(open(), {})) {
        if (const auto shared = entry.lock()) abandon(*shared);
    }
}

}  // namespace gridmoor::net
