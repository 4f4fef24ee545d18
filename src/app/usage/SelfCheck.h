// Whether the running executable is the one the release key signed, for the usage report.
#pragma once

#include <QString>

namespace gridmoor::SelfCheck {

// True when `signatureFile` holds the base64 Ed25519 signature of the bytes of `executable` by
// `publicKeyBase64`. False for an empty or malformed key, a missing or garbled signature file,
// an unreadable executable or a signature that does not match.
bool verify(const QString& executable, const QString& signatureFile,
            const QString& publicKeyBase64);

// The check of this process's executable against "<executable>.sig" beside it and the key the
// build was made with; made on first use and kept for the rest of the run.
bool passed();

}  // namespace gridmoor::SelfCheck
