// Whole-file, atomic writing of Gridmoor's JSON files.
#include "app/base/JSONFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/base/ActionError.h"

namespace gridmoor::JSONFile {

namespace {

[[noreturn]] void failWith(const QString& path, const std::string& why) {
    throw FileError("could not write " + path.toStdString() + ": " + why);
}

// Gives the finished temporary file the target's name, in one step that readers see whole. The
// two names are exchanged, and the old file, now under the temporary name, is removed: renaming
// over an existing file makes ext4 start writing the new file's data out before the rename
// returns (its auto_da_alloc rule), which costs an unsynced report a quarter of a millisecond
// of the action's answer. Without a file to exchange with, or where the file system cannot
// exchange, a plain rename does the same. True when the target holds the new file.
bool putInPlace(const QByteArray& temporary, const QByteArray& target) {
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(),
                    RENAME_EXCHANGE) == 0) {
        ::unlink(temporary.constData());
        return true;
    }
    if (errno != ENOENT && errno != EINVAL && errno != ENOSYS) return false;
    return ::rename(temporary.constData(), target.constData()) == 0;
}

// A new file beside the target, renamed over it once whole. QSaveFile always syncs on commit,
// which costs a report about 2 ms of waiting for the disk that nobody needs.
void replaceUnsynced(const QString& path, const QByteArray& bytes) {
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary =
            target + ".tmp" + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        // Mode 0666 under the umask, as a new file made by QSaveFile would get.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) failWith(path, std::strerror(errno));
    struct stat existing {};
    if (::stat(target.constData(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<std::size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string why = std::strerror(n < 0 ? errno : ENOSPC);
            ::close(fd);
            ::unlink(temporary.constData());
            failWith(path, why);
        }
        data += n;
        left -= n;
    }
    if (::close(fd) != 0 || !putInPlace(temporary, target)) {
        const std::string why = std::strerror(errno);
        ::unlink(temporary.constData());
        failWith(path, why);
    }
}

}  // namespace

void writeBytes(const QString& path, const QByteArray& bytes, bool createFolder,
                Durability durability) {
    const QString folder = QFileInfo(path).absolutePath();
    if (createFolder && !QDir().mkpath(folder)) {
        throw FileError("could not create the folder " + folder.toStdString());
    }
    // Writing through a link would put the file wherever the link points, outside the folder
    // the user knows about; a link is refused, and its target left as it is.
    if (QFileInfo(path).isSymLink()) {
        throw FileError("could not write " + path.toStdString() +
                        ": it is a symbolic link, and Gridmoor replaces only plain files");
    }
    if (durability == Durability::unsynced) {
        replaceUnsynced(path, bytes);
        return;
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) failWith(path, out.errorString().toStdString());
    if (out.write(bytes) != bytes.size() || !out.commit())
        failWith(path, out.errorString().toStdString());
}

// QJsonObject keeps its members sorted by key, so the indented form is already in key order.
void write(const QString& path, const QJsonDocument& document) {
    writeBytes(path, document.toJson(QJsonDocument::Indented), true);
}

QByteArray read(const QString& path) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        throw FileError("could not read " + path.toStdString() + ": " +
                        in.errorString().toStdString());
    }
    const QByteArray bytes = in.size() > maxReadBytes ? QByteArray() : in.readAll();
    if (in.size() > maxReadBytes || bytes.size() > maxReadBytes) {
        throw FileError("the file is " + std::to_string(std::max(in.size(), qint64(bytes.size()))) +
                        " bytes long, more than the " + std::to_string(maxReadBytes >> 20) +
                        " MiB Gridmoor reads; it was left as it is");
    }
    return bytes;
}

QJsonDocument readDocument(const QString& path) {
    QJsonParseError parseError;
    // The bytes go as soon as they are parsed: only the document stays.
    const QJsonDocument document = QJsonDocument::fromJson(read(path), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw FileError("the file is not valid JSON (" + parseError.errorString().toStdString() +
                        " at offset " + std::to_string(parseError.offset) + ")");
    }
    return document;
}

}  // namespace gridmoor::JSONFile
