// Fuzzes the arrangements file's reader: what it accepts is written back and read again
// unchanged.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>

#include "FuzzTarget.h"
#include "app/arrangements/Arrangement.h"

using namespace gridmoor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (document.isNull()) return 0;
    std::vector<Arrangement> list;
    try {
        list = Arrangement::listFromJson(document.isArray() ? QJsonValue(document.array())
                                                            : QJsonValue(document.object()));
    } catch (const std::exception&) {
        return 0;
    }
    const QByteArray written =
        QJsonDocument(Arrangement::toJson(list)).toJson(QJsonDocument::Indented);
    FUZZ_CHECK(Arrangement::listFromJson(QJsonDocument::fromJson(written).array()) == list);
    return 0;
}
