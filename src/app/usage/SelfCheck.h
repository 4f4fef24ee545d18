// Whether the running executable is the one the release key signed, for the usage report and
// `gridmoor --self-check`.
#pragma once

#include <QString>

namespace gridmoor::SelfCheck {

enum class Signature {
    // The signature file holds the release key's signature of these very bytes.
    valid,
    // Nothing to check: the build carries no release key, or no signature file was installed
    // (a distribution's build, a source install). Not a fault of the copy.
    notSigned,
    // A signature was there to check and failed: another file's, another key's, garbled, or a
    // key the build was given that is not one.
    bad,
};

struct Verdict {
    Signature signature = Signature::notSigned;
    // What decided it, for a person: the file checked, or what was missing or wrong.
    QString why;
};

// The verdict on `executable` against the base64 signature in `signatureFile` by
// `publicKeyBase64` (empty when the build has no key).
Verdict check(const QString& executable, const QString& signatureFile,
              const QString& publicKeyBase64);

// True when `check` finds a valid signature.
bool verify(const QString& executable, const QString& signatureFile,
            const QString& publicKeyBase64);

// The check of this process's executable against "<executable>.sig" beside it and the key the
// build was made with; made on first use and kept for the rest of the run.
const Verdict& self();
bool passed();

// "signed", "not signed" or "bad".
QString describe(Signature signature);

}  // namespace gridmoor::SelfCheck
