// The user's consent to sharing usage counts: never answered, yes or no.
#pragma once

#include <optional>
#include <string>

namespace gridmoor::UsageConsent {

// The stored answer; none while the user has never answered.
std::optional<bool> answer();
// Stores the answer. No also deletes the counts kept so far.
void set(bool share);
// Asks with the consent alert and stores the answer.
void ask();

// The alert's texts.
std::string message();
std::string informativeText();

}  // namespace gridmoor::UsageConsent
