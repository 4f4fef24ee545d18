// Whole-file, atomic writing of Gridmoor's JSON files.
#include "app/base/JSONFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "app/base/ActionError.h"

namespace gridmoor::JSONFile {

void writeBytes(const QString& path, const QByteArray& bytes, bool createFolder) {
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
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        throw FileError("could not write " + path.toStdString() + ": " +
                        out.errorString().toStdString());
    }
    if (out.write(bytes) != bytes.size() || !out.commit()) {
        throw FileError("could not write " + path.toStdString() + ": " +
                        out.errorString().toStdString());
    }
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
    return in.readAll();
}

QJsonDocument readDocument(const QString& path) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(read(path), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw FileError("the file is not valid JSON (" + parseError.errorString().toStdString() +
                        " at offset " + std::to_string(parseError.offset) + ")");
    }
    return document;
}

}  // namespace gridmoor::JSONFile
