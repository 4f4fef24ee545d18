// Fuzzes the command URL parser and the plain-text check that guards names.
#include <set>
#include <string>

#include "FuzzTarget.h"
#include "app/base/Text.h"
#include "app/commands/CommandURL.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto url = gridmoor::CommandURL::parse(text);
    if (!url) return 0;
    std::set<std::string> seen;
    for (const auto& [key, value] : url->query) {
        gridmoor::Text::isPlain(key);
        if (value) gridmoor::Text::isPlain(*value);
        // The first item of a name is the one a command sees.
        if (seen.insert(key).second) FUZZ_CHECK(url->value(key) == value);
    }
    return 0;
}
