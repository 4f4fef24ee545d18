// Where a new executable may go, checking a downloaded one, and putting it in place.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "update/Feed.h"
#include "update/UpdateError.h"

namespace gridmoor::update::Installer {

struct Place {
    // True when the executable is the user's own to replace; false for a system folder, a file
    // a package manager owns, or a folder or file the user may not write.
    bool replaceable = false;
    // Why not, for the message that explains how to update by hand.
    QString why;
};

// `packageLists` is the folder of the package manager's file lists (dpkg's info folder).
Place judge(const QString& target,
            const QString& packageLists = QStringLiteral("/var/lib/dpkg/info"));

// Checks the downloaded file against the release: exact size, SHA-256 and the Ed25519 signature
// by `publicKey`. Nothing, or the reason it must not be used.
std::optional<UpdateError> verify(const QString& file, const Release& release,
                                  const QByteArray& publicKey);

// Puts the verified `file` (in the target's own folder) in place of `target` in one rename, so
// that the target is at every moment either the old executable or the new one. The old one is
// kept as `<target>.old` until `removeOld` runs in the new one.
std::optional<UpdateError> replace(const QString& file, const QString& target);

QString oldCopy(const QString& target);
void removeOld(const QString& target);

}  // namespace gridmoor::update::Installer
