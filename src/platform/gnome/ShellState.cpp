// What Gridmoor's GNOME Shell extension tells of windows and monitors, read from its JSON.
#include "platform/gnome/ShellState.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace gridmoor::gnome {
namespace {

std::optional<Rect> rectOf(const QJsonValue& v) {
    const QJsonArray a = v.toArray();
    if (a.size() != 4) return std::nullopt;
    for (const QJsonValue& n : a)
        if (!n.isDouble()) return std::nullopt;
    return Rect{a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble()};
}

// Ids travel as decimal text: the shell's are 64-bit.
std::uint64_t idOf(const QJsonValue& v) {
    // Text that is no number, a bare JSON number and a missing key all give 0, which the callers
    // take as no id. A JSON number is a double and would lose digits above 2^53.
    bool ok = false;
    const std::uint64_t id = v.toString().toULongLong(&ok);
    return ok ? id : 0;
}

// Only the id and the frame are required; any other key that is missing or of the wrong type falls
// back to a default.
std::optional<ShellWindow> windowOf(const QJsonValue& value) {
    const QJsonObject o = value.toObject();
    const auto frame = rectOf(o.value(QStringLiteral("frame")));
    ShellWindow w;
    w.id = idOf(o.value(QStringLiteral("id")));
    if (!frame || w.id == 0) return std::nullopt;
    w.frame = *frame;
    w.pid = o.value(QStringLiteral("pid")).toInt();
    w.title = o.value(QStringLiteral("title")).toString().toStdString();
    w.app = o.value(QStringLiteral("app")).toString().toStdString();
    w.wmClass = o.value(QStringLiteral("cls")).toString().toStdString();
    w.minimized = o.value(QStringLiteral("minimized")).toBool();
    w.maximized = o.value(QStringLiteral("maximized")).toBool();
    w.fullscreen = o.value(QStringLiteral("fullscreen")).toBool();
    w.monitor = o.value(QStringLiteral("monitor")).toInt();
    // Without the key a window counts as being on the active workspace, unlike the other flags,
    // which default to false.
    w.here = o.value(QStringLiteral("here")).toBool(true);
    const QString kind = o.value(QStringLiteral("kind")).toString();
    // A missing or unknown kind becomes other, so new words from the extension do not pass for
    // normal windows.
    w.kind = kind == QLatin1String("normal")   ? ShellWindow::Kind::normal
             : kind == QLatin1String("dialog") ? ShellWindow::Kind::dialog
                                               : ShellWindow::Kind::other;
    w.transient = o.value(QStringLiteral("transient")).toBool();
    w.skipTaskbar = o.value(QStringLiteral("skip")).toBool();
    w.x11 = o.value(QStringLiteral("x11")).toBool();
    return w;
}

// A value that is no array fails the whole read, while an empty array is a valid list of no
// windows. A bad entry is dropped alone and the rest keep their order, which for the state is the
// stacking order.
std::optional<std::vector<ShellWindow>> windowsOf(const QJsonValue& value) {
    if (!value.isArray()) return std::nullopt;
    std::vector<ShellWindow> out;
    for (const QJsonValue& v : value.toArray())
        if (auto w = windowOf(v)) out.push_back(std::move(*w));
    return out;
}

}  // namespace

// The pointer leads into the windows vector, so it lasts only until that vector is changed or the
// state replaced.
const ShellWindow* ShellState::find(std::uint64_t id) const {
    for (const ShellWindow& w : windows)
        if (w.id == id) return &w;
    return nullptr;
}

// Relies on the primary monitor being first in the list; with no monitors it gives a default
// Point.
Point ShellState::mainOrigin() const {
    if (monitors.empty()) return {};
    return Point{monitors.front().frame.x, monitors.front().frame.y};
}

// Both windows and screens must be arrays or the whole text is refused; active and recent may be
// missing.
std::optional<ShellState> parseState(const QByteArray& json) {
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    auto windows = windowsOf(o.value(QStringLiteral("windows")));
    if (!windows || !o.value(QStringLiteral("screens")).isArray()) return std::nullopt;
    ShellState state;
    state.windows = std::move(*windows);
    for (const QJsonValue& v : o.value(QStringLiteral("screens")).toArray()) {
        const QJsonObject m = v.toObject();
        const auto frame = rectOf(m.value(QStringLiteral("frame")));
        const auto work = rectOf(m.value(QStringLiteral("work")));
        // Both rectangles are needed; a monitor lacking either is left out and the others keep the
        // order they were sent in.
        if (!frame || !work) continue;
        state.monitors.push_back({m.value(QStringLiteral("index")).toInt(), *frame, *work});
    }
    state.active = idOf(o.value(QStringLiteral("active")));
    // Ids that do not parse are skipped. The rest are not checked against the windows list, so
    // find can still return null for one.
    for (const QJsonValue& v : o.value(QStringLiteral("recent")).toArray())
        if (const std::uint64_t id = idOf(v)) state.recent.push_back(id);
    return state;
}

// Here the top level is the array itself, not an object with a windows key; the entries go through
// the same reading as those of the full state.
std::optional<std::vector<ShellWindow>> parseWindows(const QByteArray& json) {
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isArray()) return std::nullopt;
    return windowsOf(doc.array());
}

}  // namespace gridmoor::gnome
