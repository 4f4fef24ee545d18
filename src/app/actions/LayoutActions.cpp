// The action runner.
#include "app/actions/LayoutActions.h"

#include "app/usage/UsageStore.h"

namespace gridmoor::LayoutActions {
namespace {
bool consented() {
    return UsageConsent::answer().value_or(false);
}
}  // namespace

void run(const std::string& name, bool quiet, bool count, const Body& body) {
    const std::string usageKey = quiet ? name + " auto" : name;
    std::optional<Report> report;
    try {
        report = body();
    } catch (const std::exception& error) {
        Report::post(Report::make(name + " failed", {describe(error)}), !quiet);
        if (count && consented())
            UsageStore::count(usageKey + " failed");
        return;
    }
    if (!report)
        return;
    Report::post(*report, !quiet);
    if (count && consented())
        UsageStore::count(usageKey);
}

}  // namespace gridmoor::LayoutActions
