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

bool verify(const QString& executable, const QString& signatureFile,
            const QString& publicKeyBase64) {
    const auto key = net::decodeBase64(publicKeyBase64, net::publicKeyBytes);
    const auto text = readAll(signatureFile, maxSignatureFileBytes);
    if (!key || !text) return false;
    const auto signature =
        net::decodeBase64(QString::fromLatin1(text->trimmed()), net::signatureBytes);
    if (!signature) return false;
    const auto bytes = readAll(executable);
    return bytes && net::verify(*bytes, *signature, *key);
}

bool passed() {
    static const bool ok = [] {
        // The bytes are read through the link itself: they are the running ones even when the
        // file on disk has been replaced since start.
        const QString self = QStringLiteral("/proc/self/exe");
        const QString executable = QFileInfo(self).canonicalFilePath();
        if (executable.isEmpty()) return false;
        return verify(self, executable + QStringLiteral(".sig"),
                      QString::fromLatin1(BuildInfo::releasePublicKey().toBase64()));
    }();
    return ok;
}

}  // namespace gridmoor::SelfCheck
