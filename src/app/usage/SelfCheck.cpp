// Checking the executable's detached release signature.
#include "app/usage/SelfCheck.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

#include "app/base/BuildInfo.h"
#include "net/Signature.h"

namespace gridmoor::SelfCheck {
namespace {

// A signature file is one line of base64; anything much longer is not one.
constexpr qint64 maxSignatureFileBytes = 1024;

std::optional<QByteArray> readAll(const QString& path, qint64 limit = -1) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
    if (limit >= 0 && in.size() > limit) return std::nullopt;
    return in.readAll();
}

}  // namespace

Verdict check(const QString& executable, const QString& signatureFile,
              const QString& publicKeyBase64) {
    if (publicKeyBase64.isEmpty())
        return {Signature::notSigned, QStringLiteral("this build carries no release key")};
    // Only a file that is not there at all means "not signed": one that cannot be read is as
    // suspect as one that does not match.
    if (!QFileInfo::exists(signatureFile))
        return {Signature::notSigned, QStringLiteral("there is no %1").arg(signatureFile)};
    const auto key = net::decodeBase64(publicKeyBase64, net::publicKeyBytes);
    if (!key) return {Signature::bad, QStringLiteral("the build's release key is not a key")};
    const auto text = readAll(signatureFile, maxSignatureFileBytes);
    const auto signature =
        text ? net::decodeBase64(QString::fromLatin1(text->trimmed()), net::signatureBytes)
             : std::nullopt;
    if (!signature)
        return {Signature::bad, QStringLiteral("%1 holds no signature").arg(signatureFile)};
    const auto bytes = readAll(executable);
    if (!bytes) return {Signature::bad, QStringLiteral("%1 cannot be read").arg(executable)};
    if (!net::verify(*bytes, *signature, *key))
        return {
            Signature::bad,
            QStringLiteral("%1 does not match the program and the release key").arg(signatureFile)};
    return {Signature::valid, signatureFile};
}

bool verify(const QString& executable, const QString& signatureFile,
            const QString& publicKeyBase64) {
    return check(executable, signatureFile, publicKeyBase64).signature == Signature::valid;
}

const Verdict& self() {
    static const Verdict verdict = [] {
        // The bytes are read through the link itself: they are the running ones even when the
        // file on disk has been replaced since start.
        const QString link = QStringLiteral("/proc/self/exe");
        const QString executable = QFileInfo(link).canonicalFilePath();
        if (executable.isEmpty())
            return Verdict{Signature::bad, QStringLiteral("the program's own file is not found")};
        return check(link, executable + QStringLiteral(".sig"), BuildInfo::releasePublicKeyText());
    }();
    return verdict;
}

bool passed() {
    return self().signature == Signature::valid;
}

QString describe(Signature signature) {
    switch (signature) {
        case Signature::valid:
            return QStringLiteral("signed");
        case Signature::notSigned:
            return QStringLiteral("not signed");
        case Signature::bad:
            return QStringLiteral("bad");
    }
    return {};
}

}  // namespace gridmoor::SelfCheck
