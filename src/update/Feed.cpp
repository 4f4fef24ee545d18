// Reading the release feed: the signature first, then strict types for every field.
#include "update/Feed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "core/Versions.h"
#include "net/Signature.h"

namespace gridmoor::update {
namespace {

// `why` finishes the sentence, so callers pass a lower-case clause that already ends in a full
// stop.
UpdateError invalid(const QString& why) {
    return UpdateError{UpdateError::invalidFeed,
                       QStringLiteral("The update feed is not valid: ") + why};
}

// A present key of the wrong type is a fault; an absent optional one is not.
std::optional<QString> text(const QJsonObject& entry, const char* key, bool required,
                            QString& fault) {
    // A missing key reads as undefined, while an explicit JSON null does not. A null therefore
    // passes this test and is reported below as "not text", even for an optional key.
    const QJsonValue value = entry.value(QLatin1String(key));
    if (value.isUndefined()) {
        if (required) fault = QStringLiteral("\"%1\" is missing").arg(QLatin1String(key));
        // An absent optional key yields an empty string instead of nothing, so nullopt comes back
        // only together with a filled `fault`. `release` relies on that when it dereferences the
        // results.
        return required ? std::nullopt : std::optional<QString>(QString());
    }
    if (!value.isString()) {
        fault = QStringLiteral("\"%1\" is not text").arg(QLatin1String(key));
        return std::nullopt;
    }
    return value.toString();
}

// Strict parsing rejects malformed text instead of repairing it. The host test turns away relative
// references and local file addresses, which can be valid URLs without naming a server.
std::optional<QUrl> webAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        return std::nullopt;
    return url;
}

std::optional<QByteArray> hex(const QString& text, int bytes) {
    // Two digits make one byte, so 32 bytes need exactly 64 characters. The length is compared
    // before decoding because `fromHex` skips characters it cannot read instead of reporting them.
    if (text.size() != bytes * 2) return std::nullopt;
    for (const QChar c : text) {
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return std::nullopt;
    }
    return QByteArray::fromHex(text.toLatin1());
}

// Returns the release or the reason it was refused, without a closing full stop, which `readFeed`
// adds. Unknown keys are ignored.
std::variant<Release, QString> release(const QJsonValue& value) {
    if (!value.isObject()) return QStringLiteral("a release is not an object");
    const QJsonObject entry = value.toObject();
    // All seven lookups share this string and it is tested once after them. When several fields
    // are wrong, the last one read names the fault; once it is empty, every optional above holds a
    // value and may be dereferenced.
    QString fault;
    const auto version = text(entry, "version", true, fault);
    const auto build = text(entry, "build", false, fault);
    const auto notes = text(entry, "notes", false, fault);
    const auto url = text(entry, "url", true, fault);
    const auto sha256 = text(entry, "sha256", true, fault);
    const auto signature = text(entry, "signature", true, fault);
    const auto page = text(entry, "page", false, fault);
    if (!fault.isEmpty()) return fault;
    if (version->trimmed().isEmpty()) return QStringLiteral("a release has an empty version");

    Release out;
    out.version = version->trimmed();
    out.build = *build;
    out.notes = *notes;
    const auto address = webAddress(*url);
    if (!address) return QStringLiteral("the address of %1 is not a web address").arg(out.version);
    out.url = *address;
    // An absent page and an empty one look the same here, and both leave `out.page` an empty URL.
    // Only a page that is given has to be a web address.
    if (!page->isEmpty()) {
        const auto pageAddress = webAddress(*page);
        if (!pageAddress)
            return QStringLiteral("the page of %1 is not a web address").arg(out.version);
        out.page = *pageAddress;
    }

    // JSON numbers arrive as doubles, so range and wholeness are tested before the cast. With the
    // limit at 536870912, that size passes, while 536870913, 0 and 1024.5 are refused. A value of
    // another type becomes -1 and fails too. Whole numbers this small are exact in a double, so
    // the cast loses nothing.
    const QJsonValue size = entry.value(QLatin1String("size"));
    const double bytes = size.toDouble(-1);
    if (!size.isDouble() || bytes <= 0 || bytes > double(maxReleaseBytes) ||
        std::floor(bytes) != bytes)
        return QStringLiteral("the size of %1 is not a whole number of bytes up to %2")
            .arg(out.version)
            .arg(maxReleaseBytes);
    out.size = static_cast<qint64>(bytes);

    const auto digest = hex(*sha256, 32);
    if (!digest) return QStringLiteral("the SHA-256 of %1 is not 64 hex digits").arg(out.version);
    out.sha256 = *digest;
    // Only the encoding is judged here. Whether the signature fits the file can be told only once
    // the file is there, in `Installer::verify`.
    const auto signed_ = net::decodeBase64(*signature, net::signatureBytes);
    if (!signed_)
        return QStringLiteral("the signature of %1 is not a base64 signature").arg(out.version);
    out.signature = *signed_;
    return out;
}

}  // namespace

std::variant<std::vector<Release>, UpdateError> readFeed(const QByteArray& feed,
                                                         const QByteArray& signature,
                                                         const QByteArray& publicKey) {
    // A key of the wrong length is a problem of this program and not of the feed, so it gets the
    // `verification` kind, while the faults below are `invalidFeed`.
    if (publicKey.size() != net::publicKeyBytes) {
        return UpdateError{UpdateError::verification,
                           QStringLiteral("This copy has no key to check updates with.")};
    }
    // Trimming lets the signature file end in a newline. The feed itself is not trimmed, because
    // the signature covers its exact bytes; for the same reason it is checked before any JSON is
    // parsed.
    const auto detached =
        net::decodeBase64(QString::fromLatin1(signature.trimmed()), net::signatureBytes);
    if (!detached || !net::verify(feed, *detached, publicKey))
        return invalid(QStringLiteral("its signature does not match."));

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(feed, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return invalid(QStringLiteral("it is not a JSON object."));
    const QJsonValue versions = document.object().value(QLatin1String("versions"));
    // A missing "versions" key is undefined, hence not an array, and ends here. An empty list is
    // valid and gives no releases.
    if (!versions.isArray()) return invalid(QStringLiteral("\"versions\" is not a list."));

    std::vector<Release> releases;
    for (const QJsonValue& value : versions.toArray()) {
        auto one = release(value);
        // One faulty entry rejects the whole feed; the good entries before it are dropped with it.
        if (const auto* fault = std::get_if<QString>(&one)) return invalid(*fault + ".");
        releases.push_back(std::get<Release>(std::move(one)));
    }
    return releases;
}

std::optional<Release> newest(const std::vector<Release>& releases, const QString& running,
                              const std::optional<QString>& skipped) {
    // One pass keeps the highest version above `running`, so the feed need not be sorted. With 1.2
    // running and 1.3, 1.5, 1.4 listed, `best` goes to 1.3, then 1.5, and stays there. Among equal
    // versions the first listed wins, because a later one must compare strictly greater.
    std::optional<Release> best;
    for (const Release& r : releases) {
        const std::string version = r.version.toStdString();
        if (compareVersions(version, running.toStdString()) <= 0) continue;
        if (!best || compareVersions(version, best->version.toStdString()) > 0) best = r;
    }
    if (best && skipped &&
        compareVersions(best->version.toStdString(), skipped->toStdString()) <= 0)
        return std::nullopt;
    return best;
}

}  // namespace gridmoor::update
