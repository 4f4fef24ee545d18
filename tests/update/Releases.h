// Signed feeds and release files served from the loopback server, for the update tests.
#pragma once

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "support/HttpServer.h"
#include "support/TestSigner.h"

namespace gridmoor::test {

// A feed entry for `bytes` served at `base` + "/files/<version>", signed by `signer`.
inline QJsonObject releaseEntry(const QString& base, const QString& version,
                                const QByteArray& bytes, const testing::TestSigner& signer) {
    QJsonObject entry;
    entry["version"] = version;
    entry["build"] = "7";
    entry["notes"] = "What changed in " + version;
    entry["url"] = base + "/files/" + version;
    entry["size"] = double(bytes.size());
    entry["sha256"] =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    entry["signature"] = signer.signBase64(bytes);
    return entry;
}

inline QByteArray feedOf(const std::vector<QJsonObject>& entries) {
    QJsonArray versions;
    for (const QJsonObject& entry : entries)
        versions.append(entry);
    return QJsonDocument(QJsonObject{{"versions", versions}}).toJson();
}

// Serves `feed` at `path` and its detached signature by `signer` at `path` + ".sig".
inline void publish(testing::HttpServer& server, const QByteArray& path, const QByteArray& feed,
                    const testing::TestSigner& signer) {
    server.route(path, testing::HttpServer::answer(200, feed));
    server.route(path + ".sig",
                 testing::HttpServer::answer(200, signer.signBase64(feed).toLatin1()));
}

}  // namespace gridmoor::test
