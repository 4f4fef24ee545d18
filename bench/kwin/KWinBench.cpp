// One run on one headless KWin: `gridmoor <url>` fitting 4, 12 and 24 native Wayland windows beside
// a minimal reference that moves the same windows to the same frames through one KWin script and
// waits for them to land, as medians and ratios, each goal printed with whether it is met.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "BenchStats.h"
#include "support/KWinSession.h"
#include "support/QtWait.h"

namespace {

using namespace gridmoor;
using namespace gridmoor::bench;
using namespace std::chrono_literals;

// The reference's end on the bus: it hands the script one request at a time and hears when the
// windows landed.
class Reference : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gridmoor.BenchReference")

  public:
    bool start() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.registerObject(QStringLiteral("/Reference"), this,
                                QDBusConnection::ExportAllSlots) ||
            !bus.registerService(QStringLiteral("org.gridmoor.BenchReference")))
            return false;
        auto load = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
            QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("loadScript"));
        load << QStringLiteral(GRIDMOOR_BENCH_REFERENCE_SCRIPT)
             << QStringLiteral("gridmoor-bench-reference");
        const QDBusReply<int> id = bus.call(load);
        if (!id.isValid() || id.value() < 0) return false;
        // KWin 5.27 puts a loaded script at /<id>, later versions at /Scripting/Script<id>.
        for (const QString& object : {QStringLiteral("/%1").arg(id.value()),
                                      QStringLiteral("/Scripting/Script%1").arg(id.value())}) {
            bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), object,
                                                    QStringLiteral("org.kde.kwin.Script"),
                                                    QStringLiteral("run")));
        }
        return gridmoor::testing::pumpUntil([&] { return waiting_.has_value(); });
    }

    // Moves the windows, by caption, and waits until all landed: the time it took.
    std::optional<double> move(const QJsonObject& frames) {
        landed_ = false;
        const auto start = Steady::now();
        if (!ask(QJsonObject{{QStringLiteral("frames"), frames}})) return std::nullopt;
        if (!gridmoor::testing::pumpUntil([&] { return landed_; })) return std::nullopt;
        return msSince(start);
    }
    // Every window's frame, by caption.
    std::optional<QJsonObject> frames() {
        frames_.reset();
        if (!ask(QJsonObject{{QStringLiteral("report"), true}})) return std::nullopt;
        if (!gridmoor::testing::pumpUntil([&] { return frames_.has_value(); })) return std::nullopt;
        return frames_;
    }

  public slots:
    QString Next() {
        setDelayedReply(true);
        waiting_ = message();
        return {};
    }
    void Landed() { landed_ = true; }
    void Frames(const QString& json) { frames_ = QJsonDocument::fromJson(json.toUtf8()).object(); }

  private:
    bool ask(const QJsonObject& request) {
        if (!gridmoor::testing::pumpUntil([&] { return waiting_.has_value(); })) return false;
        const QDBusMessage call = *waiting_;
        waiting_.reset();
        return QDBusConnection::sessionBus().send(call.createReply(
            QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact))));
    }

    std::optional<QDBusMessage> waiting_;
    bool landed_ = false;
    std::optional<QJsonObject> frames_;
};

QJsonObject scattered(int count) {
    QJsonObject frames;
    for (int i = 1; i <= count; ++i)
        frames[QStringLiteral("Bench %1").arg(i)] = QJsonArray{30 + 20 * i, 40 + 15 * i, 300, 200};
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    gridmoor::testing::KWinSession session({1440, 900, 1});
    if (!session.ok()) {
        std::fprintf(stderr, "bench_kwin: %s\n", session.error().c_str());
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
        std::fprintf(stderr, "bench_kwin: Gridmoor did not start\n");
        return 1;
    }
    tick.stop();
    Reference reference;
    if (!reference.start()) {
        std::fprintf(stderr, "bench_kwin: the reference script did not start\n");
        return 1;
    }
    std::printf("KWin (headless, 1440x900): gridmoor <url> fit against the minimal script, ms\n");
    std::printf("%-8s %10s %12s %8s %18s\n", "windows", "minimal", "gridmoor url", "ratio",
                "url moving nothing");
    std::vector<std::pair<int, double>> ratios;
    const std::string url = "gridmoor://fit?bundle=gridmoor-test-client";
    for (int count : {4, 12, 24}) {
        const auto pid = session.launchWaylandClient("Bench", count);
        if (!pid) {
            std::fprintf(stderr, "bench_kwin: %d windows did not open\n", count);
            return 1;
        }
        // The fit's frames, once, as the reference's targets; the first fit also starts Gridmoor.
        if (!reference.move(scattered(count))) {
            std::fprintf(stderr, "bench_kwin: the reference could not scatter the windows\n");
            return 1;
        }
        if (!session.run({GRIDMOOR_CLIENT, url}, 30s)) {
            std::fprintf(stderr, "bench_kwin: gridmoor could not fit\n");
            return 1;
        }
        const auto targets = reference.frames();
        if (!targets) {
            std::fprintf(stderr, "bench_kwin: the reference could not read the frames\n");
            return 1;
        }
        std::vector<double> minimal, viaURL;
        for (int i = 0; i < rounds + 1; ++i) {
            reference.move(scattered(count));
            const auto move = reference.move(*targets);
            reference.move(scattered(count));
            const auto start = Steady::now();
            const bool ran = session.run({GRIDMOOR_CLIENT, url}, 30s).has_value();
            const double took = msSince(start);
            if (i == 0 || !move || !ran) continue;  // the first of each is cold
            minimal.push_back(*move);
            viaURL.push_back(took);
        }
        // What a URL costs before any window moves: the process, the socket, the reply.
        std::vector<double> bare;
        for (int i = 0; i < rounds; ++i) {
            const auto start = Steady::now();
            session.run({GRIDMOOR_CLIENT, "gridmoor://fit?bundle=nothing-here"}, 30s);
            bare.push_back(msSince(start));
        }
        session.stop(*pid);
        const double m = median(minimal), u = median(viaURL);
        ratios.emplace_back(count, u / m);
        std::printf("%-8d %10.1f %12.1f %7.2fx %18.1f\n", count, m, u, u / m, median(bare));
        std::fflush(stdout);
    }
    bool met = true;
    for (const auto& [count, ratio] : ratios) {
        const bool ok = ratio <= 1.5;
        met = met && ok;
        std::printf(
            "goal: gridmoor <url> fit of %d windows at most 1.5x the minimal script: %.2fx %s\n",
            count, ratio, ok ? "met" : "NOT MET");
    }
    return met ? 0 : 1;
}

#include "KWinBench.moc"
