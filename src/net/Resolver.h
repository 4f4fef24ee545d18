// Host names looked up by the system's resolver on threads of their own, never on Qt's.
#pragma once

#include <QHostAddress>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace gridmoor::net {

struct Resolution {
    // In the resolver's order of preference.
    std::vector<QHostAddress> addresses;
    // Why there are none; empty when there are some.
    QString error;
};

// A lookup under way. Ending the handle abandons the lookup: its answer is then dropped.
class Lookup {
  public:
    virtual ~Lookup() = default;
};

// Looks `host` (a name in ASCII form, not an address) up on a thread that touches no Qt object
// once the lookup is abandoned, so a slow or hanging resolver never holds up the end of the
// application. `done` is called later on `mailbox`'s thread, unless the lookup is abandoned
// first; `mailbox` must outlive every lookup that is not.
std::unique_ptr<Lookup> lookUp(const QString& host, QObject& mailbox,
                               std::function<void(Resolution)> done);

// Abandons every lookup still under way, before their mailbox goes.
void abandonLookups();

}  // namespace gridmoor::net
