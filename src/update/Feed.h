// The signed list of releases: reading and checking it, and choosing the release to offer.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>
#include <variant>
#include <vector>

#include "update/UpdateError.h"

namespace gridmoor::update {

// The feed is at most this large; a larger answer is a fault, never a release list.
constexpr qint64 maxFeedBytes = 256 * 1024;
// No release file is larger than this, whatever the feed declares.
constexpr qint64 maxReleaseBytes = 512LL * 1024 * 1024;

struct Release {
    QString version;
    QString build;
    QString notes;
    QUrl url;
    qint64 size = 0;
    QByteArray sha256;     // 32 bytes
    QByteArray signature;  // 64 bytes, Ed25519 over the file's bytes
    // Where people can read about and fetch the release by hand; may be empty.
    QUrl page;
};

// Checks `signature` (the base64 text of the detached signature file) over the exact `feed`
// bytes with `publicKey`, then reads the releases. Any fault is an `invalidFeed` error.
std::variant<std::vector<Release>, UpdateError> readFeed(const QByteArray& feed,
                                                         const QByteArray& signature,
                                                         const QByteArray& publicKey);

// The newest release newer than `running`. With `skipped` set, nothing is offered unless the
// newest release is also newer than the skipped version: a skip holds until something newer
// than what was skipped comes out.
std::optional<Release> newest(const std::vector<Release>& releases, const QString& running,
                              const std::optional<QString>& skipped);

}  // namespace gridmoor::update
