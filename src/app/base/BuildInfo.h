// What the build says about this copy: its version, build number and release key.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>

namespace gridmoor::BuildInfo {

// The project's version from CMake, such as "0.1.0"; "missing" when the build gave none.
std::string version();
// The build number (CMake GRIDMOOR_BUILD); "missing" when the build gave none.
std::string build();
// The 32-byte Ed25519 public key releases are signed with (CMake GRIDMOOR_RELEASE_PUBLIC_KEY);
// empty when the build has none or it is not a key, so that nothing verifies.
QByteArray releasePublicKey();
// The key as the build gave it, base64 text, valid or not; empty when it gave none.
QString releasePublicKeyText();

}  // namespace gridmoor::BuildInfo
