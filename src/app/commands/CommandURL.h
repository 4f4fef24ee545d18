// A `gridmoor://<action>?<query>` command URL taken apart, exactly as written.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gridmoor {

struct CommandURL {
    // The host, compared exactly: hosts are otherwise case-folded, which would turn the unknown
    // action "tidyAll" into "tidyall".
    std::string action;
    // Name and value of each query item, percent-decoded; an item without "=" has no value.
    std::vector<std::pair<std::string, std::optional<std::string>>> query;

    // Nothing when the text is not a URL with a scheme.
    static std::optional<CommandURL> parse(const std::string& text);
    // The value of the first item with exactly this name; later items of that name are unseen.
    std::optional<std::string> value(const std::string& name) const;
};

}  // namespace gridmoor
