// Fetching the news feed, checking it and keeping the entries the menu shows.
#include "app/news/News.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <stdexcept>

#include "app/base/BuildInfo.h"
#include "app/base/Day.h"
#include "app/base/Preferences.h"
#include "net/Http.h"
#include "platform/Platform.h"

namespace gridmoor::News {
namespace {

// The feed is a few short entries; anything near this size is not one.
constexpr qint64 maxFeedBytes = 256 * 1024;

// The entries and the error exclude each other: fail empties the list before it sets the error,
// and apply clears the error once a feed has been decoded and filtered. After reset both are
// empty.
std::vector<NewsItem> shown;
std::optional<std::string> error;
// Bumped by reset, so that a reply to an earlier fetch changes nothing.
unsigned generation = 0;

// Throws for an absent key as well as for one of another type, since a missing key reads as an
// undefined value, which is not a string. An empty string passes. The index counts from 0 and the
// message from 1, so index 0 is reported as "entry 1".
std::string requiredString(const QJsonObject& entry, const char* key, qsizetype index) {
    const QJsonValue value = entry.value(QLatin1String(key));
    if (!value.isString()) {
        throw std::runtime_error("entry " + std::to_string(index + 1) +
                                 " of the feed has no text \"" + key + "\"");
    }
    return value.toString().toStdString();
}

// Nothing is given for an absent key alone. A key that is present but holds null or a number goes
// on to requiredString and throws, so a mistyped value rejects the feed instead of passing as
// unset.
std::optional<std::string> optionalString(const QJsonObject& entry, const char* key,
                                          qsizetype index) {
    if (!entry.contains(QLatin1String(key))) return std::nullopt;
    return requiredString(entry, key, index);
}

void fail(const std::string& description) {
    shown.clear();
    error = "News: " + description;
    Platform::ws().log("Gridmoor: " + *error);
}

void apply(const net::HttpReply& reply) {
    if (!reply.ok()) return fail(reply.transportError.toStdString());
    // An empty body is a failure even with status 200, and then reads "answered 200" in the error.
    if (reply.status != 200 || reply.body.isEmpty())
        return fail(Preferences::siteHost() + " answered " + std::to_string(reply.status));
    try {
        const NewsFeed feed = decode(reply.body);
        const Clock::WallTime now = Platform::clock().now();
        shown = NewsRules::visible(feed, BuildInfo::version(), Day::of(now),
                                   Preferences::newsDismissed(), hosts(), opensAsWritten);
        // Reached only when decoding and filtering have both returned. If either throws, fail
        // empties the list, so entries from an earlier fetch do not outlive a bad feed.
        error.reset();
    } catch (const std::exception& e) {
        fail(e.what());
    }
}

}  // namespace

void fetch() {
    const std::string site = Preferences::site();
    if (site.empty()) return;
    net::HttpRequest request;
    request.url = QUrl(QString::fromStdString(site + "/news/gridmoor.json"));
    request.timeoutSeconds = 20;
    request.maxBodyBytes = maxFeedBytes;
    request.ignoreCache = true;
    // The number is copied when the request is sent: sent at 0, then a reset to 1, and the reply
    // is dropped. Two fetches with no reset between them carry the same number, so both replies
    // are applied and the one arriving last decides.
    net::send(request, [asked = generation](const net::HttpReply& reply) {
        if (asked == generation) apply(reply);
    });
}

const std::vector<NewsItem>& items() {
    return shown;
}

const std::optional<std::string>& lastError() {
    return error;
}

void open(const NewsItem& item) {
    std::set<std::string> dismissed = Preferences::newsDismissed();
    dismissed.insert(item.id);
    Preferences::setNewsDismissed(dismissed);
    std::erase_if(shown, [&](const NewsItem& entry) { return entry.id == item.id; });
    const QUrl url(QString::fromStdString(item.url), QUrl::StrictMode);
    if (url.isValid()) Platform::ws().openURL(item.url);
}

void reset() {
    shown.clear();
    error.reset();
    ++generation;
}

// All or nothing: the first bad entry throws, and the entries decoded before it go with the local
// feed. An empty "items" list is valid and gives an empty feed; keys not read here are ignored.
NewsFeed decode(const QByteArray& body) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw std::runtime_error("the feed is not valid JSON (" +
                                 parseError.errorString().toStdString() + " at offset " +
                                 std::to_string(parseError.offset) + ")");
    }
    // Valid JSON may still be an array at the top, so the shape is checked apart from the syntax.
    // A missing "items" reads as undefined and gets the same message as one of the wrong type.
    if (!document.isObject() || !document.object().value("items").isArray())
        throw std::runtime_error("the feed has no \"items\" list");
    NewsFeed feed;
    const QJsonArray entries = document.object().value("items").toArray();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!entries[i].isObject())
            throw std::runtime_error("entry " + std::to_string(i + 1) +
                                     " of the feed is not an object");
        const QJsonObject entry = entries[i].toObject();
        NewsItem item;
        item.id = requiredString(entry, "id", i);
        item.title = requiredString(entry, "title", i);
        item.url = requiredString(entry, "url", i);
        item.expires = requiredString(entry, "expires", i);
        item.min = optionalString(entry, "min", i);
        item.max = optionalString(entry, "max", i);
        feed.items.push_back(std::move(item));
    }
    return feed;
}

bool opensAsWritten(const std::string& text) {
    // Two parsers read the same text and must agree. When this one finds no host, the test below
    // stops before it dereferences the result. The other host is taken in its encoded ASCII form,
    // and port() is -1 when the parsed URL has no port, so a link with port 8443 fails.
    const std::optional<std::string> written = NewsRules::httpsHost(text);
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    // QUrl lower-cases hosts and drops default ports, so its reading alone would pass
    // "https://Example.org:443/"; the host as written must agree with it.
    return written && url.isValid() && url.scheme() == "https" && url.userInfo().isEmpty() &&
           url.port() == -1 && url.host(QUrl::FullyEncoded).toStdString() == *written;
}

// Built anew on each call, so a feed is filtered by the hosts configured when its reply is
// applied.
NewsHosts hosts() {
    return NewsHosts{Preferences::siteHost(), Preferences::storeHost()};
}

}  // namespace gridmoor::News
