// Pairing of saved windows with live windows, by title first and reading position after.
#pragma once

#include <string>
#include <vector>

namespace gridmoor {

struct SavedTitle {
    std::string title;
    int order = 0;  // the window's position in reading order when it was saved
};

struct MatchPair {
    int saved = 0;  // index into the saved list
    int live = 0;   // index into the live list

    bool operator==(const MatchPair&) const = default;
};

struct MatchResult {
    std::vector<MatchPair> pairs;  // title matches first, then position matches
    std::vector<int> missing;      // saved indices left without a live window, by saved order
    std::vector<int> extra;        // live indices nobody claimed, in reading order

    bool operator==(const MatchResult&) const = default;
};

// Decides which live window takes the place of which saved window.
//
// Each saved window, in index order, takes the first free live window in `liveOrder` whose
// title is the same; an empty saved title never matches by title. The saved windows left over,
// sorted stably by `order`, then take the live windows left over in `liveOrder` sequence, one for
// one; the rest become `missing` or `extra`.
//
// Titles are compared byte for byte. Canonically equivalent Unicode must count as equal, so the
// caller must pass every title, saved and live, normalised to NFC: the application does that where
// it reads titles from windows and where it loads them from files. Nothing is normalised here.
//
// `liveOrder` is meant to list every live index once (a reading order). Entries outside
// 0 … live.size()-1 and repeats of an index already listed are ignored; a live index that
// `liveOrder` never lists is neither paired nor reported as extra.
MatchResult matchWindows(const std::vector<SavedTitle>& saved, const std::vector<std::string>& live,
                         const std::vector<int>& liveOrder);

}  // namespace gridmoor
