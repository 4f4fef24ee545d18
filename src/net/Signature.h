// Ed25519 detached signatures: the one check between downloaded bytes and trusting them.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace gridmoor::net {

constexpr int publicKeyBytes = 32;
constexpr int signatureBytes = 64;

// Decodes base64 text that must hold exactly `bytes` bytes; none otherwise.
std::optional<QByteArray> decodeBase64(const QString& text, int bytes);

// True when `signature` (64 bytes) is a valid Ed25519 signature of `message` by `publicKey`
// (32 bytes). Any wrong length is false.
bool verify(QByteArrayView message, QByteArrayView signature, QByteArrayView publicKey);

}  // namespace gridmoor::net
