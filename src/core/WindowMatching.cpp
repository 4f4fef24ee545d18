// Pairing of saved windows with live windows, by title first and reading position after.
#include "core/WindowMatching.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <string_view>
#include <unordered_map>

namespace gridmoor {

MatchResult matchWindows(const std::vector<SavedTitle>& saved, const std::vector<std::string>& live,
                         const std::vector<int>& liveOrder) {
    std::vector<int> order;
    order.reserve(liveOrder.size());
    std::vector<char> listed(live.size(), 0);
    for (int index : liveOrder) {
        if (index >= 0 && static_cast<std::size_t>(index) < live.size() &&
            !listed[static_cast<std::size_t>(index)]) {
            listed[static_cast<std::size_t>(index)] = 1;
            order.push_back(index);
        }
    }

    // Per title, the live windows that carry it, in reading order. Only the title pass takes from
    // these queues, so the front of a queue is always the first free window with that title.
    std::unordered_map<std::string_view, std::deque<int>> byTitle;
    for (int index : order) {
        byTitle[live[static_cast<std::size_t>(index)]].push_back(index);
    }

    MatchResult result;
    std::vector<char> taken(live.size(), 0);
    std::vector<int> unmatched;
    for (std::size_t s = 0; s < saved.size(); ++s) {
        const std::string& title = saved[s].title;
        auto found = title.empty() ? byTitle.end() : byTitle.find(title);
        if (found == byTitle.end() || found->second.empty()) {
            unmatched.push_back(static_cast<int>(s));
            continue;
        }
        const int index = found->second.front();
        found->second.pop_front();
        taken[static_cast<std::size_t>(index)] = 1;
        result.pairs.push_back({static_cast<int>(s), index});
    }

    std::stable_sort(unmatched.begin(), unmatched.end(), [&](int a, int b) {
        return saved[static_cast<std::size_t>(a)].order < saved[static_cast<std::size_t>(b)].order;
    });
    std::vector<int> leftover;
    for (int index : order) {
        if (!taken[static_cast<std::size_t>(index)]) {
            leftover.push_back(index);
        }
    }

    const std::size_t k = std::min(unmatched.size(), leftover.size());
    for (std::size_t i = 0; i < k; ++i) {
        result.pairs.push_back({unmatched[i], leftover[i]});
    }
    result.missing.assign(unmatched.begin() + static_cast<std::ptrdiff_t>(k), unmatched.end());
    result.extra.assign(leftover.begin() + static_cast<std::ptrdiff_t>(k), leftover.end());
    return result;
}

}  // namespace gridmoor
