// Fuzzes the settings file's reader: what it accepts is written back and read again unchanged.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "FuzzTarget.h"
#include "app/settings/Settings.h"

using namespace gridmoor;

// Parses the bytes as JSON, builds settings from an object, then serializes and reads them back,
// aborting if the two differ. Input that is no JSON object, or that the reader rejects by
// throwing, ends the run quietly.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!document.isObject()) return 0;
    Settings settings;
    try {
        settings = Settings::fromJson(document.object());
    } catch (const std::exception&) {
        return 0;
    }
    const QByteArray written = QJsonDocument(settings.toJson()).toJson(QJsonDocument::Indented);
    const QJsonDocument reread = QJsonDocument::fromJson(written);
    FUZZ_CHECK(reread.isObject());
    // Outside the try on purpose: an exception while rereading our own output must fail the run.
    FUZZ_CHECK(Settings::fromJson(reread.object()) == settings);
    return 0;
}
