// Sending the finished days' counts and handling the replies.
#include "app/usage/UsageSender.h"

#include <QFile>
#include <QJsonDocument>
#include <QList>
#include <vector>

#include "app/base/BuildInfo.h"
#include "app/base/Day.h"
#include "app/base/Preferences.h"
#include "app/usage/SelfCheck.h"
#include "net/Http.h"
#include "platform/Platform.h"

namespace gridmoor::UsageSender {
namespace {

std::optional<std::string> error;
unsigned generation = 0;

// Counts are kept for the day and the 29 before it; older ones are no longer wanted.
constexpr int keptDays = 29;

// os-release(5): the file in /etc, else the one the distribution ships in /usr/lib.
// The report's word for the release signature check.
QString sigField(SelfCheck::Signature signature) {
    switch (signature) {
        case SelfCheck::Signature::valid:
            return QStringLiteral("ok");
        case SelfCheck::Signature::notSigned:
            return QStringLiteral("unsigned");
        case SelfCheck::Signature::bad:
            return QStringLiteral("bad");
    }
    return {};
}

std::string runningOs() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile in(QString::fromLatin1(path));
        if (in.open(QIODevice::ReadOnly)) return osName(in.read(64 * 1024));
    }
    return "missing";
}

// The os-release value, unquoted and with its backslash escapes undone.
QByteArray unquoted(QByteArray value) {
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.mid(1, value.size() - 2);
    }
    QByteArray out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        out.push_back(value[i]);
    }
    return out;
}

std::string reasonFor(const net::HttpReply& reply) {
    if (!reply.ok()) return reply.transportError.toStdString();
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    const QJsonValue message = document.object().value("message");
    if (document.isObject() && message.isString()) return message.toString().toStdString();
    return "the server answered HTTP " + std::to_string(reply.status);
}

void send(const std::string& site, const std::string& day, const UsageStore::Counts& counts) {
    net::HttpRequest request;
    request.url = QUrl(QString::fromStdString(site + "/api/usage"));
    request.method = "POST";
    request.body = QJsonDocument(body(day, counts)).toJson(QJsonDocument::Compact);
    request.headers = {{"Content-Type", "application/json"}};
    request.timeoutSeconds = 20;
    request.maxBodyBytes = 64 * 1024;
    request.ignoreCache = false;
    // The report goes to the site it was meant for or nowhere: a redirect would hand it, install
    // number and all, to whatever address the answer names, or send it twice.
    request.followRedirects = false;
    net::send(request, [day, asked = generation](const net::HttpReply& reply) {
        if (asked != generation) return;
        if (reply.ok() && reply.status == 200) {
            // A user who declined while the report was on its way has had the file deleted;
            // removing the day would write it again.
            if (UsageConsent::answer() == true)
                UsageStore::edit([&](UsageStore::Days& days) { days.erase(day); });
            error.reset();
        } else {
            error = "Usage report for " + day + ": " + reasonFor(reply);
            Platform::ws().log("Gridmoor: " + *error);
        }
    });
}

}  // namespace

void run() {
    if (UsageConsent::answer() != true) return;
    const std::string site = Preferences::site();
    if (site.empty()) return;
    UsageStore::Days days;
    try {
        days = UsageStore::load();
    } catch (const std::exception&) {
        // The next count shows the problem; there is nothing to send from a file that fails.
        return;
    }
    const Clock::WallTime now = Platform::clock().now();
    const std::string today = Day::of(now);
    const std::string cutoff = Day::before(now, keptDays);
    std::vector<std::string> dropped;
    for (const auto& [day, counts] : days) {
        if (day >= today) continue;
        if (day >= cutoff) {
            send(site, day, counts);
        } else {
            Platform::ws().log("Gridmoor: usage for " + day + " is over 30 days old, dropped");
            dropped.push_back(day);
        }
    }
    if (!dropped.empty()) {
        UsageStore::edit([&](UsageStore::Days& table) {
            for (const std::string& day : dropped)
                table.erase(day);
        });
    }
}

QJsonObject body(const std::string& day, const UsageStore::Counts& counts) {
    QJsonObject report;
    report.insert("app", "gridmoor");
    report.insert("install", QString::fromStdString(Preferences::usageInstall()));
    report.insert("version", QString::fromStdString(BuildInfo::version()));
    report.insert("build", QString::fromStdString(BuildInfo::build()));
    report.insert("os", QString::fromStdString(runningOs()));
    report.insert("day", QString::fromStdString(day));
    report.insert("counts", UsageStore::countsObject(counts));
    report.insert("sig", sigField(SelfCheck::self().signature));
    return report;
}

const std::optional<std::string>& lastError() {
    return error;
}

void reset() {
    error.reset();
    ++generation;
}

std::string osName(const QByteArray& osRelease) {
    QByteArray name, version;
    for (const QByteArray& line : osRelease.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0 || line.startsWith('#')) continue;
        const QByteArray field = line.left(equals).trimmed();
        if (field == "NAME") name = unquoted(line.mid(equals + 1));
        if (field == "VERSION_ID") version = unquoted(line.mid(equals + 1));
    }
    if (name.isEmpty()) return "missing";
    if (version.isEmpty()) return name.toStdString();
    return (name + ' ' + version).toStdString();
}

}  // namespace gridmoor::UsageSender
