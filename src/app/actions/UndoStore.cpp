// One level of undo.
#include "app/actions/UndoStore.h"

namespace gridmoor::UndoStore {
namespace {
// Keeps one process-wide record of where windows stood, which each new capture overwrites whole.
// Undo splits it into windows that still answer and windows that don't, then lets Apply::frames
// move the first group.
std::vector<Apply::Pair> record_;
}  // namespace

void record(const std::vector<AXWindow>& windows) {
    std::vector<Apply::Pair> pairs;
    for (const AXWindow& w : windows) {
        if (auto frame = axFrame(w.element))
            pairs.push_back({w, *frame, axBool(w.element, Attr::maximized) == true});
    }
    record_ = std::move(pairs);
}

Report undo() {
    if (record_.empty()) return Report::make("Nothing to undo");
    std::vector<std::string> problems;
    std::vector<Apply::Pair> restorable;
    // The loop copies entries out of `record_`, so a new capture made while frames are applied
    // can't disturb the list in use.
    for (const Apply::Pair& p : record_) {
        if (axFrame(p.window.element)) {
            restorable.push_back(p);
        } else {
            problems.push_back("\"" + p.window.title + "\" was closed, not restored");
        }
    }
    Report report = Apply::frames(restorable, "Undo");
    // Closed windows are reported ahead of the problems met while moving.
    problems.insert(problems.end(), report.problems.begin(), report.problems.end());
    report.problems = std::move(problems);
    return report;
}

const std::vector<Apply::Pair>& saved() {
    return record_;
}

void reset() {
    record_.clear();
}

}  // namespace gridmoor::UndoStore
