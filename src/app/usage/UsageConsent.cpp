// Asking for and keeping the consent to share usage counts.
#include "app/usage/UsageConsent.h"

#include "app/base/Preferences.h"
#include "app/prompts/Prompt.h"
#include "app/usage/UsageStore.h"

namespace gridmoor::UsageConsent {

std::optional<bool> answer() {
    return Preferences::shareUsage();
}

// The answer is stored before the counts go. UsageSender asks for it again when a reply arrives,
// so after a No a late reply leaves the deleted file alone instead of writing it anew. A Yes
// touches no counts.
void set(bool share) {
    Preferences::setShareUsage(share);
    if (!share) UsageStore::clear();
}

// The choice goes through set, so declining here also deletes the counts kept so far.
void ask() {
    set(Prompt::choose(message(), informativeText(), "Share Counts", "Don't Share"));
}

std::string message() {
    return "Help improve Gridmoor?";
}

std::string informativeText() {
    return "Gridmoor can send " + Preferences::siteHost() +
           " a count, once a day, of which features you used (for example Fit Windows 4 times), "
           "with the app version, the Linux distribution's version, a random number made for "
           "this purpose only, and whether this copy is the one Brackwen signed.\n\n"
           "It never sends window titles, app names, files or keystrokes. Counts are added to "
           "daily totals. You can change this at any time in Settings.";
}

}  // namespace gridmoor::UsageConsent
