// Checking news entries strictly and choosing the ones to show.
#include "core/News.h"

#include "core/Versions.h"

namespace gridmoor {

NewsError NewsError::badLink(std::string id, const NewsHosts& hosts) {
    std::string text = "item " + id + " links outside " + hosts.site + " and " + hosts.store;
    return {Kind::badLink, std::move(id), std::move(text)};
}

NewsError NewsError::badDate(std::string id) {
    std::string text = "item " + id + " has an expiry that is not YYYY-MM-DD";
    return {Kind::badDate, std::move(id), std::move(text)};
}

NewsError NewsError::badVersion(std::string id) {
    std::string text = "item " + id + " has a min or max that is not a version";
    return {Kind::badVersion, std::move(id), std::move(text)};
}

namespace NewsRules {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!isDigit(c)) return false;
    }
    return true;
}

// "\d{4}-\d{2}-\d{2}" as a whole.
bool isDay(std::string_view text) {
    return text.size() == 10 && text[4] == '-' && text[7] == '-' && allDigits(text.substr(0, 4)) &&
           allDigits(text.substr(5, 2)) && allDigits(text.substr(8, 2));
}

// "\d+(\.\d+){0,2}" as a whole.
bool isVersion(std::string_view text) {
    int pieces = 0;
    while (true) {
        const std::size_t dot = text.find('.');
        if (!allDigits(text.substr(0, dot))) return false;
        if (++pieces > 3) return false;
        if (dot == std::string_view::npos) return true;
        text.remove_prefix(dot + 1);
    }
}

// A byte that starts a character in UTF-8, rather than continuing one.
bool startsCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

}  // namespace

std::string shortened(std::string_view title) {
    std::size_t characters = 0;
    // Where the character after the first maxTitleCharacters - 1 starts.
    std::size_t cut = title.size();
    for (std::size_t i = 0; i < title.size(); ++i) {
        if (!startsCharacter(title[i])) continue;
        if (characters == maxTitleCharacters - 1) cut = i;
        if (++characters > maxTitleCharacters) {
            std::string_view kept = title.substr(0, cut);
            while (!kept.empty() && kept.back() == ' ')
                kept.remove_suffix(1);
            return std::string(kept) + "…";
        }
    }
    return std::string(title);
}

std::optional<std::string> httpsHost(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    // A backslash is read as a slash by some parsers and not by others, so the host the check
    // sees could differ from the one the browser visits.
    if (!url.starts_with(scheme) || url.find('\\') != std::string_view::npos) return std::nullopt;
    url.remove_prefix(scheme.size());
    const std::string_view authority = url.substr(0, url.find_first_of("/?#"));
    // User-info ("user@host") and ports make the visible text differ from where the link goes.
    if (authority.empty() || authority.find_first_of("@:") != std::string_view::npos)
        return std::nullopt;
    return std::string(authority);
}

bool linkAllowed(std::string_view url, const NewsHosts& hosts) {
    const std::optional<std::string> host = httpsHost(url);
    return host && (*host == hosts.site || *host == hosts.store);
}

std::vector<NewsItem> visible(const NewsFeed& feed, std::string_view version,
                              std::string_view today, const std::set<std::string>& dismissed,
                              const NewsHosts& hosts, const LinkParser& parses) {
    std::vector<NewsItem> shown;
    for (const NewsItem& item : feed.items) {
        if (!linkAllowed(item.url, hosts) || (parses && !parses(item.url)))
            throw NewsError::badLink(item.id, hosts);
        if (!isDay(item.expires)) throw NewsError::badDate(item.id);
        if ((item.min && !isVersion(*item.min)) || (item.max && !isVersion(*item.max)))
            throw NewsError::badVersion(item.id);
        const bool forThisVersion = (!item.min || compare(version, *item.min) >= 0) &&
                                    (!item.max || compare(version, *item.max) <= 0);
        if (forThisVersion && item.expires >= today && !dismissed.contains(item.id) &&
            shown.size() < maxShown) {
            shown.push_back(item);
            shown.back().title = shortened(item.title);
        }
    }
    return shown;
}

int compare(std::string_view a, std::string_view b) {
    return compareVersions(a, b);
}

}  // namespace NewsRules
}  // namespace gridmoor
