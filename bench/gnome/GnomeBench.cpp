// One run on one headless GNOME Shell: `gridmoor <url>` fitting 4, 12 and 24 native GTK 3
// windows beside a minimal reference that moves the same windows to the same frames in one call
// to Gridmoor's shell extension and waits for its answer, as medians and ratios, each goal
// printed with whether it is met.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "BenchStats.h"
#include "support/GnomeSession.h"
#include "support/QtWait.h"

namespace {

using namespace gridmoor;
using namespace gridmoor::bench;
using namespace std::chrono_literals;

// Frames by window id, as the extension names windows.
using Frames = std::map<QString, QJsonArray>;

// The reference: this process talks to the extension itself, allowed through the session's list
// of test callers. It knows the windows' ids beforehand and makes one MoveFrames call per move.
class Shell {
  public:
    // The ids of the windows titled "<title> 1".."<title> count", once the shell lists them all.
    std::optional<std::vector<QString>> windows(const QString& title, int count) {
        std::vector<QString> ids;
        QTimer tick;  // a window counts once it has drawn, which this process is not told
        QObject::connect(&tick, &QTimer::timeout, [] {});
        tick.start(10);
        const bool all = gridmoor::testing::pumpUntil(
            [&] {
                const auto state = this->state();
                if (!state) return false;
                std::map<QString, QString> byTitle;
                for (const auto& w : (*state)[QStringLiteral("windows")].toArray())
                    byTitle[w[QStringLiteral("title")].toString()] =
                        w[QStringLiteral("id")].toString();
                ids.clear();
                for (int i = 1; i <= count; ++i) {
                    const auto it = byTitle.find(QStringLiteral("%1 %2").arg(title).arg(i));
                    if (it == byTitle.end()) return false;
                    ids.push_back(it->second);
                }
                return true;
            },
            30s);
        if (!all) return std::nullopt;
        return ids;
    }

    std::optional<QJsonObject> state() {
        const QDBusMessage reply = call(QStringLiteral("GetState"), {}, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        return QJsonDocument::fromJson(reply.arguments().first().toString().toUtf8()).object();
    }

    // The frames of the given windows as the shell has them now.
    std::optional<Frames> frames(const std::vector<QString>& ids) {
        const auto state = this->state();
        if (!state) return std::nullopt;
        Frames all;
        for (const auto& w : (*state)[QStringLiteral("windows")].toArray())
            all[w[QStringLiteral("id")].toString()] = w[QStringLiteral("frame")].toArray();
        Frames out;
        for (const QString& id : ids) {
            const auto it = all.find(id);
            if (it == all.end()) return std::nullopt;
            out[id] = it->second;
        }
        return out;
    }

    // Moves the windows in one call and waits for the answer, which comes once every window
    // landed: the time it took, or nothing when the answer shows a window elsewhere.
    std::optional<double> move(const Frames& frames) {
        const auto start = Steady::now();
        QJsonArray writes;
        for (const auto& [id, frame] : frames)
            writes.append(
                QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("frame"), frame}});
        const QDBusMessage reply =
            call(QStringLiteral("MoveFrames"),
                 {QString::fromUtf8(QJsonDocument(writes).toJson(QJsonDocument::Compact)),
                  QVariant::fromValue(uint(deadlineMs))},
                 deadlineMs + 2000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        const auto landed =
            QJsonDocument::fromJson(reply.arguments().first().toString().toUtf8()).array();
        const double took = msSince(start);
        std::size_t matched = 0;
        for (const auto& w : landed) {
            const auto it = frames.find(w[QStringLiteral("id")].toString());
            if (it != frames.end() && w[QStringLiteral("frame")].toArray() == it->second) ++matched;
        }
        if (matched != frames.size()) return std::nullopt;
        return took;
    }

  private:
    // The longest the extension waits; a window that has not landed by then is a failed round.
    static constexpr unsigned deadlineMs = 5000;

    static QDBusMessage call(const QString& method, const QVariantList& args, int timeoutMs) {
        auto message = QDBusMessage::createMethodCall(
            QStringLiteral("org.gridmoor.Shell"), QStringLiteral("/org/gridmoor/Shell"),
            QStringLiteral("org.gridmoor.Shell1"), method);
        message.setArguments(args);
        return QDBusConnection::sessionBus().call(message, QDBus::Block, timeoutMs);
    }
};

// Overlapping 300x200 frames below the top bar, which no fit leaves as they are.
Frames scattered(const std::vector<QString>& ids) {
    Frames frames;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        frames[ids[i]] = QJsonArray{30 + 20 * n, 60 + 15 * n, 300, 200};
    }
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    // This process is the reference, so the extension must answer it as well as Gridmoor.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename();
    gridmoor::testing::GnomeSession session({{"1440x900"}, {"gridmoor@brackwen.org"}, {self}});
    if (!session.ok()) {
        std::fprintf(stderr, "bench_gnome: %s\n", session.error().c_str());
        return 1;
    }
    session.exportEnvironment();
    QCoreApplication app(argc, argv);
    // Gridmoor runs as the session would start it, and takes the URLs of every round.
    const pid_t instance = session.spawn({GRIDMOOR_INSTANCE});
    const std::string socket = session.home() + "/runtime/gridmoor/display-wayland_" +
                               session.waylandDisplay() + ".socket";
    QTimer tick;  // nothing tells this process when the socket appears
    QObject::connect(&tick, &QTimer::timeout, [] {});
    tick.start(10);
    if (instance <= 0 ||
        !gridmoor::testing::pumpUntil([&] { return std::filesystem::exists(socket); }, 30s)) {
        std::fprintf(stderr, "bench_gnome: Gridmoor did not start\n");
        return 1;
    }
    tick.stop();
    Shell shell;
    std::printf(
        "GNOME Shell (headless, 1440x900): gridmoor <url> fit against one MoveFrames call, ms\n");
    std::printf("%-8s %10s %12s %8s %18s %9s %10s\n", "windows", "minimal", "gridmoor url", "ratio",
                "url moving nothing", "GetState", "off target");
    std::vector<std::pair<int, double>> ratios;
    const std::string url = "gridmoor://fit?bundle=org.gridmoor.TestWindows";
    for (int count : {4, 12, 24}) {
        const auto pid = session.launchGtkWindows("Bench", count);
        const auto ids = pid ? shell.windows(QStringLiteral("Bench"), count) : std::nullopt;
        if (!ids) {
            std::fprintf(stderr, "bench_gnome: %d windows did not open\n", count);
            return 1;
        }
        // The fit's frames, once, as the reference's targets; the first fit also starts Gridmoor.
        if (!shell.move(scattered(*ids))) {
            std::fprintf(stderr, "bench_gnome: the reference could not scatter the windows\n");
            return 1;
        }
        if (!session.run({GRIDMOOR_CLIENT, url}, 30s)) {
            std::fprintf(stderr, "bench_gnome: gridmoor could not fit\n");
            return 1;
        }
        const auto targets = shell.frames(*ids);
        if (!targets || *targets == scattered(*ids)) {
            std::fprintf(stderr, "bench_gnome: the fit moved no window\n");
            return 1;
        }
        std::vector<double> minimal, viaURL;
        int offTarget = 0;
        for (int i = 0; i < rounds + 1; ++i) {
            shell.move(scattered(*ids));
            const auto move = shell.move(*targets);
            shell.move(scattered(*ids));
            const auto start = Steady::now();
            const bool ran = session.run({GRIDMOOR_CLIENT, url}, 30s).has_value();
            const double took = msSince(start);
            // When the client returns, every window must stand where the fit put it.
            const bool there = ran && shell.frames(*ids) == targets;
            if (!there) ++offTarget;
            if (i == 0 || !move || !there) continue;  // the first of each is cold
            minimal.push_back(*move);
            viaURL.push_back(took);
        }
        // What a URL costs before any window moves: the process, the socket, the reply.
        std::vector<double> bare, listing;
        for (int i = 0; i < rounds; ++i) {
            const auto start = Steady::now();
            session.run({GRIDMOOR_CLIENT, "gridmoor://fit?bundle=nothing-here"}, 30s);
            bare.push_back(msSince(start));
            const auto listed = Steady::now();
            shell.state();
            listing.push_back(msSince(listed));
        }
        session.stop(*pid);
        if (minimal.empty()) {
            std::fprintf(stderr, "bench_gnome: no round of %d windows landed\n", count);
            return 1;
        }
        const double m = median(minimal), u = median(viaURL);
        ratios.emplace_back(count, u / m);
        std::printf("%-8d %10.1f %12.1f %7.2fx %18.1f %9.1f %7d/%d\n", count, m, u, u / m,
                    median(bare), median(listing), offTarget, rounds + 1);
        std::fflush(stdout);
    }
    bool met = true;
    for (const auto& [count, ratio] : ratios) {
        const bool ok = ratio <= 1.5;
        met = met && ok;
        std::printf(
            "goal: gridmoor <url> fit of %d windows at most 1.5x one MoveFrames call: %.2fx %s\n",
            count, ratio, ok ? "met" : "NOT MET");
    }
    return met ? 0 : 1;
}
