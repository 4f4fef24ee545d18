// Usage counting as the runner sees it: the user's consent and the per-day counter.
#pragma once

#include <optional>
#include <string>

namespace gridmoor {

namespace UsageConsent {
// The user's answer to sharing usage counts; absent while unanswered. Nothing asks yet, so the
// answer stays absent and nothing is counted.
std::optional<bool> answer();
}  // namespace UsageConsent

namespace UsageStore {
// Counts one use of `key` for today.
void count(const std::string& key);
}  // namespace UsageStore

}  // namespace gridmoor
