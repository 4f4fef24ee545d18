// Whole-file, atomic writing of Gridmoor's JSON files.
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

namespace gridmoor::JSONFile {

// Whether a write waits until its bytes are on the disk. Either way a reader sees the old file or
// the new one, never a mix; without the wait, a machine that loses power may keep the old one.
// `synced` waits until the new file is on the disk before it replaces the old one; `unsynced`
// does not wait, for files that owe nothing after a power loss (which may leave such a file
// empty): readers still see the old file or the new one whole.
enum class Durability { synced, unsynced };

// Writes `bytes` to `path` through a temporary file that then replaces it, so a reader never
// sees half a file. With `createFolder` the missing folders are made first. Throws FileError.
void writeBytes(const QString& path, const QByteArray& bytes, bool createFolder,
                Durability durability = Durability::synced);

// Writes a document pretty-printed, with the members of every object in sorted key order, in
// UTF-8, creating the folder. Throws FileError.
void write(const QString& path, const QJsonDocument& document);

// The largest file Gridmoor reads, in bytes (32 MiB): over a hundred thousand arrangements. A
// larger file is refused unread rather than filling memory for minutes; like any file that fails
// to load, it is then left as it is.
inline constexpr qint64 maxReadBytes = qint64{32} << 20;

// Reads a whole file of at most `maxReadBytes`. Throws FileError.
QByteArray read(const QString& path);
// Reads and parses a whole file. Throws FileError, naming the fault for a file that is not JSON.
QJsonDocument readDocument(const QString& path);

}  // namespace gridmoor::JSONFile
