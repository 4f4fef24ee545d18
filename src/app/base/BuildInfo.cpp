// The build settings, read here and nowhere else.
#include "app/base/BuildInfo.h"

#include <QString>

#include "net/Signature.h"

#ifndef GRIDMOOR_VERSION
// Supplies the version, build number and release key from preprocessor macros, with fallback
// definitions that let the code compile when the build passes none.
#define GRIDMOOR_VERSION ""
#endif
#ifndef GRIDMOOR_BUILD
#define GRIDMOOR_BUILD ""
#endif
#ifndef GRIDMOOR_RELEASE_PUBLIC_KEY
#define GRIDMOOR_RELEASE_PUBLIC_KEY ""
#endif

namespace gridmoor::BuildInfo {
namespace {
std::string orMissing(const std::string& text) {
    return text.empty() ? "missing" : text;
}
}  // namespace

std::string version() {
    return orMissing(GRIDMOOR_VERSION);
}

std::string build() {
    return orMissing(GRIDMOOR_BUILD);
}

QByteArray releasePublicKey() {
    // The expected length goes to the decoder, and text it refuses becomes an empty array.
    return net::decodeBase64(releasePublicKeyText(), net::publicKeyBytes).value_or(QByteArray());
}

QString releasePublicKeyText() {
    // QStringLiteral requires the macro to expand to a string literal.
    return QStringLiteral(GRIDMOOR_RELEASE_PUBLIC_KEY);
}

}  // namespace gridmoor::BuildInfo
