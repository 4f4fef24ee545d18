// Judging, checking and replacing the executable without ever running or unpacking a download.
#include "update/Installer.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "net/Signature.h"

namespace gridmoor::update::Installer {
namespace {

// Folders that belong to the system or a package format, whoever may write them.
constexpr const char* systemPrefixes[] = {
    "/usr/", "/bin/",  "/sbin/", "/lib/", "/lib64/",
    "/opt/", "/snap/", "/app/",  "/nix/", "/var/lib/flatpak/"};

// Each prefix ends in a slash, so "/usr/bin/app" matches but "/usrlocal/app" does not.
bool underSystemPrefix(const QString& path) {
    for (const char* prefix : systemPrefixes) {
        if (path.startsWith(QLatin1String(prefix))) return true;
    }
    return false;
}

// Whether a dpkg file list names the path; the lists are plain text, one path a line.
bool listedByPackage(const QStringList& paths, const QString& lists) {
    // If the folder does not exist, as on a system without dpkg, the list of names is empty and
    // the answer is false, which leaves the decision to the other checks in `judge`.
    const QDir folder(lists);
    for (const QString& name : folder.entryList({QStringLiteral("*.list")}, QDir::Files)) {
        QFile list(folder.filePath(name));
        if (!list.open(QIODevice::ReadOnly)) continue;
        while (!list.atEnd()) {
            // `readLine` keeps the newline, so the line is trimmed before it is compared. Only a
            // whole path matches, never a part of one.
            const QString line = QString::fromUtf8(list.readLine()).trimmed();
            if (paths.contains(line)) return true;
        }
    }
    return false;
}

// For faults of the download itself, found before anything is touched; `failed` below is for
// faults while the executable is being replaced.
UpdateError refused(const QString& why) {
    return UpdateError{UpdateError::verification,
                       QStringLiteral("The downloaded update was refused: ") + why};
}

UpdateError failed(const QString& why) {
    return UpdateError{UpdateError::install,
                       QStringLiteral("The update could not be installed: ") + why};
}

}  // namespace

Place judge(const QString& target, const QString& packageLists) {
    const QFileInfo info(target);
    // Existence comes first because `canonicalFilePath` is empty for a missing file. A symbolic
    // link whose target is gone counts as missing too.
    if (!info.exists())
        return {false, QStringLiteral("the program file %1 is missing").arg(target)};
    // The path as given and the path with links resolved are both tested below. A link in a home
    // folder that leads to a program under /opt/ is thus still recognised as a system copy.
    const QString real = info.canonicalFilePath();
    // Asked first: a packaged copy is told to update through its package manager, wherever it is.
    if (listedByPackage({info.absoluteFilePath(), real}, packageLists))
        return {false, QStringLiteral("it was installed by the system's package manager")};
    if (underSystemPrefix(info.absoluteFilePath()) || underSystemPrefix(real))
        return {false, QStringLiteral("it is installed in a system folder (%1)").arg(real)};
    const QString folder = QFileInfo(real).absolutePath();
    // Renaming over a file and creating the `.old` name need write permission on the folder, not
    // on the file. The file is asked as well, so an executable marked read-only for this user is
    // left alone.
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0 ||
        ::access(QFile::encodeName(real).constData(), W_OK) != 0)
        return {false, QStringLiteral("you may not change %1").arg(folder)};
    return {true, {}};
}

std::optional<UpdateError> verify(const QString& file, const Release& release,
                                  const QByteArray& publicKey) {
    QFile download(file);
    if (!download.open(QIODevice::ReadOnly)) return refused(download.errorString());
    // The size is compared before reading, so a file of the wrong length is never loaded. What
    // passes is read into memory whole, because the hash and the signature are both taken over the
    // same `bytes`.
    if (download.size() != release.size) {
        return refused(
            QStringLiteral("it has %1 bytes instead of %2").arg(download.size()).arg(release.size));
    }
    const QByteArray bytes = download.readAll();
    // `readAll` reports a read error only by returning less, so the length is checked again.
    if (bytes.size() != release.size) return refused(QStringLiteral("it could not be read whole"));
    if (QCryptographicHash::hash(bytes, QCryptographicHash::Sha256) != release.sha256)
        return refused(QStringLiteral("its SHA-256 does not match the feed"));
    if (!net::verify(bytes, release.signature, publicKey))
        return refused(QStringLiteral("its signature does not match"));
    return std::nullopt;
}

QString oldCopy(const QString& target) {
    return target + QStringLiteral(".old");
}

std::optional<UpdateError> replace(const QString& file, const QString& target) {
    const QString old = oldCopy(target);
    // Both `link` and `QFile::copy` refuse to overwrite, so a copy left from an earlier update has
    // to go first.
    QFile::remove(old);
    // A second name for the old executable: nothing is copied and the target never goes away.
    if (::link(QFile::encodeName(target).constData(), QFile::encodeName(old).constData()) != 0 &&
        !QFile::copy(target, old))
        return failed(QStringLiteral("the old version could not be kept as %1").arg(old));
    // Done before the rename, so the new file already has its permissions when it takes the
    // target's name. It gets those of the old executable plus read, write and execute for the
    // owner: a target with mode 0555 gives 0755.
    QFile::setPermissions(file, QFileInfo(target).permissions() | QFile::ExeOwner |
                                    QFile::ReadOwner | QFile::WriteOwner);
    // `std::rename` replaces an existing target in one step, where `QFile::rename` would refuse.
    // It does not work across file systems, hence the need for `file` to lie in the target's
    // folder.
    if (std::rename(QFile::encodeName(file).constData(), QFile::encodeName(target).constData()) !=
        0) {
        // The target is still the old executable here, so its second name is no longer needed. The
        // downloaded file stays where it was.
        QFile::remove(old);
        return failed(QStringLiteral("%1 could not be replaced").arg(target));
    }
    return std::nullopt;
}

// Does nothing when there is no old copy, so it may be called on any start.
void removeOld(const QString& target) {
    QFile::remove(oldCopy(target));
}

}  // namespace gridmoor::update::Installer
