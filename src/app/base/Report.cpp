// Posting of reports and the last-report file.
#include "app/base/Report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/base/JSONFile.h"
#include "app/base/Paths.h"
#include "platform/Platform.h"

namespace gridmoor {
namespace {
std::optional<Report> lastReport;
std::uint64_t posts = 0;

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}
}  // namespace

Report Report::make(std::string title, std::vector<std::string> problems) {
    return Report{std::move(title), std::move(problems), Platform::clock().now()};
}

void Report::post(const Report& report, bool beep) {
    lastReport = report;
    ++posts;
    if (beep && !report.problems.empty()) Platform::ws().beep();
    Platform::ws().log("Gridmoor: " + report.title + " " + joined(report.problems, " | "));
    ReportFile::write();
}

void Report::fail(const std::string& title, const std::exception& error) {
    post(make(title + " failed", {describe(error)}), true);
}

const std::optional<Report>& Report::last() {
    return lastReport;
}

void Report::resetLast() {
    lastReport.reset();
}

std::uint64_t Report::postCount() {
    return posts;
}

std::string describe(const std::exception& error) {
    return error.what();
}

namespace ReportFile {

QString file() {
    return Paths::dataFile("last-report.json");
}

void write() {
    QJsonObject object;
    QJsonArray problems;
    if (lastReport) {
        object["title"] = QString::fromStdString(lastReport->title);
        for (const auto& p : lastReport->problems)
            problems.append(QString::fromStdString(p));
    } else {
        object["title"] = "none";
    }
    object["problems"] = problems;
    const auto since = Platform::clock().now().time_since_epoch();
    object["at"] = std::chrono::duration<double>(since).count();
    try {
        // The folder belongs to the settings file; this writer does not create it. A report is
        // rewritten after every action and owes no durability, so the action does not wait for
        // the disk; it is still replaced whole.
        JSONFile::writeBytes(file(), QJsonDocument(object).toJson(QJsonDocument::Indented), false,
                             JSONFile::Durability::unsynced);
    } catch (const std::exception& e) {
        Platform::ws().log(std::string("Gridmoor: could not write last-report.json: ") + e.what());
    }
}

}  // namespace ReportFile
}  // namespace gridmoor
