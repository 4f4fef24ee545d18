// The maker's news entries and the rule for which of them the menu shows, on plain values.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace gridmoor {

struct NewsItem {
    std::string id;
    std::string title;
    std::string url;
    // The last day the entry shows, "YYYY-MM-DD".
    std::string expires;
    std::optional<std::string> min;
    std::optional<std::string> max;

    bool operator==(const NewsItem&) const = default;
};

struct NewsFeed {
    std::vector<NewsItem> items;

    bool operator==(const NewsFeed&) const = default;
};

// The two hosts entry links may point to: the maker's site and the store's pages.
struct NewsHosts {
    std::string site;
    std::string store;
};

class NewsError : public std::exception {
  public:
    enum class Kind { badLink, badDate, badVersion };

    static NewsError badLink(std::string id, const NewsHosts& hosts);
    static NewsError badDate(std::string id);
    static NewsError badVersion(std::string id);

    Kind kind() const { return kind_; }
    const std::string& id() const { return id_; }
    // The text the user sees.
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

  private:
    NewsError(Kind kind, std::string id, std::string description)
        : kind_(kind), id_(std::move(id)), description_(std::move(description)) {}

    Kind kind_;
    std::string id_;
    std::string description_;
};

namespace NewsRules {

// A second opinion on a link from whatever will open it; true accepts.
using LinkParser = std::function<bool(const std::string& url)>;

// The menu shows at most this many entries: a feed, broken or hostile, cannot bury it.
constexpr std::size_t maxShown = 5;
// A title longer than this many characters is cut to this many, the last one "…".
constexpr std::size_t maxTitleCharacters = 80;

// `title` (UTF-8) as the menu shows it: unchanged up to maxTitleCharacters characters (code
// points), else its first characters, trailing spaces dropped, and "…", maxTitleCharacters in all.
std::string shortened(std::string_view title);

// The host part of an https link exactly as written, or nothing when the link is not
// "https://<host>[/?#...]" with a plain host: no user-info, no port, no backslash anywhere.
std::optional<std::string> httpsHost(std::string_view url);
// Whether `url` is an https link to one of the two hosts, compared exactly as written.
bool linkAllowed(std::string_view url, const NewsHosts& hosts);

// The entries to show, in feed order: every entry's link, expiry and version bounds are checked
// first (the first fault throws NewsError, whether or not the entry would show), then entries
// for other versions, expired before `today` or in `dismissed` are left out, and of the rest the
// first maxShown are kept, their titles shortened. `parses`, when given, must also accept each
// link.
std::vector<NewsItem> visible(const NewsFeed& feed, std::string_view version,
                              std::string_view today, const std::set<std::string>& dismissed,
                              const NewsHosts& hosts, const LinkParser& parses = nullptr);

// -1, 0 or 1, by compareVersions.
int compare(std::string_view a, std::string_view b);

}  // namespace NewsRules

}  // namespace gridmoor
