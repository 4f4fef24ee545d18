// A throwaway Ed25519 key pair for tests, so signed files can be made and checked on the spot.
#pragma once

#include <QByteArray>
#include <QString>

namespace gridmoor::testing {

class TestSigner {
  public:
    TestSigner();  // a fresh key pair

    QByteArray publicKey() const { return publicKeyBytes; }
    QString publicKeyBase64() const { return QString::fromLatin1(publicKeyBytes.toBase64()); }
    // The 64-byte detached signature of `message`.
    QByteArray sign(const QByteArray& message) const;
    QString signBase64(const QByteArray& message) const {
        return QString::fromLatin1(sign(message).toBase64());
    }

  private:
    QByteArray publicKeyBytes;
    QByteArray secretKeyBytes;
};

}  // namespace gridmoor::testing
