// Fuzzes the arrangements file's reader: it reads exactly what a whole-document parse reads, and
// what it accepts is written back and read again unchanged.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <optional>

#include "FuzzTarget.h"
#include "app/arrangements/Arrangement.h"

using namespace gridmoor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::optional<std::vector<Arrangement>> piecewise;
    try {
        piecewise = Arrangement::listFromBytes(bytes);
    } catch (const std::exception&) {
    }
    std::optional<std::vector<Arrangement>> whole;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError && document.isArray()) {
        try {
            whole = Arrangement::listFromJson(document.array());
        } catch (const std::exception&) {
        }
    }
    FUZZ_CHECK(piecewise == whole);
    if (!piecewise) return 0;
    const QByteArray written =
        QJsonDocument(Arrangement::toJson(*piecewise)).toJson(QJsonDocument::Indented);
    FUZZ_CHECK(Arrangement::listFromBytes(written) == *piecewise);
    return 0;
}
