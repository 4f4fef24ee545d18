// Reading, changing and writing usage.json.
#include "app/usage/UsageStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/base/ActionError.h"
#include "app/base/Day.h"
#include "app/base/JSONFile.h"
#include "app/base/Paths.h"
#include "platform/Platform.h"

namespace gridmoor::UsageStore {
namespace {

// Set when edit fails; cleared by its next success, by clear and by reset. A load called on its
// own throws and leaves this as it was.
std::optional<std::string> lastProblem;

constexpr std::size_t keyLength = 32;

QJsonDocument encode(const Days& days) {
    QJsonObject outer;
    for (const auto& [day, counts] : days)
        outer.insert(QString::fromStdString(day), countsObject(counts));
    return QJsonDocument(outer);
}

}  // namespace

QJsonObject countsObject(const Counts& counts) {
    QJsonObject inner;
    for (const auto& [feature, n] : counts)
        inner.insert(QString::fromStdString(feature), static_cast<qint64>(n));
    return inner;
}

QString file() {
    return Paths::dataFile(QStringLiteral("usage.json"));
}

// A gap is only remembered, and becomes "_" once another letter or number follows, so symbols at
// either end leave no mark: " Fit  Windows!" gives "fit_windows".
std::string key(const std::string& name) {
    // Works on code points, not UTF-16 units, so a letter outside the basic plane counts once
    // towards the limit and is not cut in half.
    const QList<uint> letters = QString::fromStdString(name).toLower().toUcs4();
    std::u32string out;
    bool gap = false;
    for (const uint c : letters) {
        if (out.size() == keyLength) break;
        if (!QChar::isLetterOrNumber(static_cast<char32_t>(c))) {
            gap = !out.empty();
            continue;
        }
        if (gap) {
            out.push_back(U'_');
            gap = false;
            // The "_" can itself take the 32nd place, so the limit is tested again before the
            // letter.
            if (out.size() == keyLength) break;
        }
        out.push_back(static_cast<char32_t>(c));
    }
    return QString::fromUcs4(out.data(), static_cast<qsizetype>(out.size())).toStdString();
}

Days load() {
    if (!QFile::exists(file())) return {};
    const QJsonDocument document = JSONFile::readDocument(file());
    if (!document.isObject()) throw FileError("the file does not hold a table of days");
    Days days;
    const QJsonObject outer = document.object();
    for (auto d = outer.begin(); d != outer.end(); ++d) {
        if (!d.value().isObject())
            throw FileError("the day " + d.key().toStdString() + " does not hold counts");
        // Made before its counts are read, so a day holding an empty object still appears in the
        // table.
        Counts& counts = days[d.key().toStdString()];
        const QJsonObject inner = d.value().toObject();
        for (auto c = inner.begin(); c != inner.end(); ++c) {
            // toInteger returns the default for text or a fraction such as 2.5, so -1 sends those
            // and real negatives through the one check below.
            const qint64 n = c.value().toInteger(-1);
            if (n < 0)
                throw FileError("the count " + c.key().toStdString() + " on " +
                                d.key().toStdString() + " is not a whole number");
            counts[c.key().toStdString()] = n;
        }
    }
    return days;
}

void edit(const std::function<void(Days&)>& change) {
    try {
        // When this throws, the write is skipped, so a damaged file is not replaced by a nearly
        // empty one.
        Days days = load();
        change(days);
        JSONFile::writeBytes(file(), encode(days).toJson(QJsonDocument::Compact), true);
        lastProblem.reset();
    } catch (const std::exception& error) {
        lastProblem = "usage.json: " + std::string(error.what());
        Platform::ws().log("Gridmoor: " + *lastProblem);
    }
}

void count(const std::string& name) {
    const std::string today = Day::of(Platform::clock().now());
    const std::string feature = key(name);
    // A missing day or feature starts at zero, so the first use today stores 1.
    edit([&](Days& days) { ++days[today][feature]; });
}

void clear() {
    QFile::remove(file());
    lastProblem.reset();
}

const std::optional<std::string>& problem() {
    return lastProblem;
}

void reset() {
    lastProblem.reset();
}

}  // namespace gridmoor::UsageStore
