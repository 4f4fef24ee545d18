// Usage counting: no consent has been asked for, so nothing is counted.
#include "app/usage/UsageStore.h"

namespace gridmoor {

std::optional<bool> UsageConsent::answer() {
    return std::nullopt;
}

void UsageStore::count(const std::string&) {}

}  // namespace gridmoor
