// Taking command URLs apart.
#include "app/commands/CommandURL.h"

#include <QByteArray>
#include <cctype>

namespace gridmoor {
namespace {

// Applied only after the text is split, so an escaped separator stays data: "a%26b=c" has the key
// "a&b". A plus sign is not turned into a space.
std::string decoded(const std::string& text) {
    return QByteArray::fromPercentEncoding(QByteArray::fromStdString(text)).toStdString();
}

bool validScheme(const std::string& scheme) {
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
    for (const char c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

}  // namespace

// The scheme is checked for form only and is not kept in the result. Text without "//" after the
// colon still parses, but sets no action.
std::optional<CommandURL> CommandURL::parse(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || !validScheme(text.substr(0, colon))) return std::nullopt;
    for (const char c : text) {
        // Spaces and control characters are never part of a URL.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
    }
    std::string rest = text.substr(colon + 1);
    // The fragment is cut first, because a question mark after the hash belongs to it and starts
    // no query.
    if (const auto hash = rest.find('#'); hash != std::string::npos) rest.resize(hash);
    std::string queryText;
    if (const auto question = rest.find('?'); question != std::string::npos) {
        queryText = rest.substr(question + 1);
        rest.resize(question);
    }

    CommandURL url;
    if (rest.starts_with("//")) {
        // Without a further slash the count is huge and substr stops at the end of the text.
        std::string authority = rest.substr(2, rest.find('/', 2) - 2);
        // User information goes before the port, as it may hold a colon itself: "u:p@undo:80"
        // becomes "undo:80", then "undo".
        if (const auto at = authority.rfind('@'); at != std::string::npos) {
            authority.erase(0, at + 1);
        }
        if (const auto port = authority.find(':'); port != std::string::npos) {
            authority.resize(port);
        }
        url.action = decoded(authority);
    }
    if (!queryText.empty()) {
        std::size_t start = 0;
        // Start may equal the size, so a trailing "&" yields one last item with an empty key;
        // start then passes the size and the loop ends.
        while (start <= queryText.size()) {
            const auto end = std::min(queryText.find('&', start), queryText.size());
            const std::string item = queryText.substr(start, end - start);
            if (const auto eq = item.find('='); eq != std::string::npos) {
                url.query.emplace_back(decoded(item.substr(0, eq)), decoded(item.substr(eq + 1)));
            } else {
                // "name" has no value, while "name=" has an empty one.
                url.query.emplace_back(decoded(item), std::nullopt);
            }
            start = end + 1;
        }
    }
    return url;
}

// The first of several equal keys wins. No value comes back both for a missing key and for one
// written without "=".
std::optional<std::string> CommandURL::value(const std::string& name) const {
    for (const auto& [key, value] : query) {
        if (key == name) return value;
    }
    return std::nullopt;
}

}  // namespace gridmoor
