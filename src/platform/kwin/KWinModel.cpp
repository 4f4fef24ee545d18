// What the KWin script last told of windows, screens and the active window.
#include "platform/kwin/KWinModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <set>

namespace gridmoor::kwin {
namespace {

// Turns the script's JSON messages into a picture of windows, screens and activation that several
// threads can read. One thread applies messages under the mutex, and each applied message raises a
// version number and wakes the waiters. Readers take copies under the same mutex, so none holds a
// pointer into live data. Element ids come from a map that outlives the windows, which keeps a
// uuid's id the same for the model's lifetime. The small JSON readers give defaults for missing or
// misshapen fields instead of failing.
Rect rectOf(const QJsonValue& value) {
    const QJsonArray a = value.toArray();
    if (a.size() != 4) return {};
    return Rect{a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble()};
}

Size sizeOf(const QJsonValue& value) {
    const QJsonArray a = value.toArray();
    if (a.size() != 2) return {};
    return Size{a[0].toDouble(), a[1].toDouble()};
}

std::string text(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toString().toStdString();
}

// Overwrites everything but uuid, element and changes. A report must therefore describe the whole
// window: a field left out falls back to its default and does not keep its former value.
void read(const QJsonObject& o, KWinWindow& w) {
    w.pid = o.value(QLatin1String("pid")).toInt();
    w.caption = text(o, "caption");
    w.desktopFile = text(o, "app");
    w.resourceClass = text(o, "cls");
    w.frame = rectOf(o.value(QLatin1String("frame")));
    w.client = rectOf(o.value(QLatin1String("client")));
    w.minimized = o.value(QLatin1String("minimized")).toBool();
    w.maximized = o.value(QLatin1String("maximized")).toBool();
    w.onCurrentDesktop = o.value(QLatin1String("here")).toBool(true);
    w.screen = o.value(QLatin1String("screen")).toInt();
    const QString kind = o.value(QLatin1String("kind")).toString();
    w.kind = kind == QLatin1String("normal")   ? KWinWindow::Kind::normal
             : kind == QLatin1String("dialog") ? KWinWindow::Kind::dialog
                                               : KWinWindow::Kind::other;
    w.transient = o.value(QLatin1String("transient")).toBool();
    w.skipTaskbar = o.value(QLatin1String("skip")).toBool();
    w.minSize = sizeOf(o.value(QLatin1String("min")));
    w.maxSize = sizeOf(o.value(QLatin1String("max")));
}

}  // namespace

// The caller holds mutex_, and the pointer is good only until windows_ is next changed.
KWinWindow* KWinModel::find(const std::string& uuid) {
    for (auto& w : windows_)
        if (w.uuid == uuid) return &w;
    return nullptr;
}

// Called with mutex_ held. The version lets waitUntil tell a real change from a spurious wake-up.
void KWinModel::touch() {
    ++version_;
    changed_.notify_all();
}

ModelChange KWinModel::apply(std::string_view json) {
    // The bytes are not copied, so the caller's text has to last through the parse.
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(json.data(), static_cast<qsizetype>(json.size())));
    ModelChange change;
    if (!doc.isObject()) return change;
    const QJsonObject o = doc.object();
    const QString type = o.value(QLatin1String("type")).toString();

    std::lock_guard lock(mutex_);
    // Taken before the message is applied, so that newPids is the difference. A process whose
    // windows have all closed counts as new when it shows one again.
    std::set<std::int32_t> knownPids;
    for (const auto& w : windows_)
        knownPids.insert(w.pid);
    // `answer` is false for the script's acknowledgement of a write, which tells what the window
    // was, not that it answered.
    auto upsert = [&](const QJsonObject& wo, bool answer = true) {
        const std::string uuid = text(wo, "id");
        if (uuid.empty()) return;
        KWinWindow* w = find(uuid);
        if (w == nullptr) {
            KWinWindow fresh;
            fresh.uuid = uuid;
            // A known uuid keeps its number and only a new one uses up the next: windows a and b
            // get 1 and 2, and if a is removed and then reported again it is 1 once more. Counting
            // starts at 1, leaving 0 for "no element".
            auto [it, inserted] = elements_.try_emplace(uuid, nextElement_);
            if (inserted) ++nextElement_;
            fresh.element = it->second;
            windows_.push_back(fresh);
            w = &windows_.back();
        }
        read(wo, *w);
        if (answer) ++w->changes;
    };
    auto readScreens = [&](const QJsonValue& value) {
        std::vector<KWinScreen> screens;
        for (const QJsonValue s : value.toArray())
            screens.push_back(KWinScreen{rectOf(s.toObject().value(QLatin1String("frame"))),
                                         rectOf(s.toObject().value(QLatin1String("work")))});
        // An identical report replaces nothing and raises no screen notification.
        if (screens != screens_) {
            screens_ = std::move(screens);
            change.screens = true;
        }
    };
    auto activate = [&](const std::string& uuid) {
        if (uuid == active_) return;
        active_ = uuid;
        change.activated = uuid;
        if (uuid.empty()) return;
        // Erasing first moves the uuid to the end without a duplicate: a, b and then a again
        // leaves b, a. When no window is active the history stays as it was.
        std::erase(activations_, uuid);
        activations_.push_back(uuid);
    };

    if (type == QLatin1String("state")) {
        // A full report rebuilds the list in the message's order and drops windows it does not
        // mention.
        std::vector<KWinWindow> previous = std::move(windows_);
        windows_.clear();
        for (const QJsonValue v : o.value(QLatin1String("windows")).toArray()) {
            const std::string uuid = text(v.toObject(), "id");
            auto old = std::find_if(previous.begin(), previous.end(),
                                    [&](const KWinWindow& w) { return w.uuid == uuid; });
            // The old entry is put back before upsert reads the new fields into it, so its change
            // count goes on from where it was. Starting afresh would upset a flush comparing
            // counts.
            if (old != previous.end()) windows_.push_back(*old);
            upsert(v.toObject());
        }
        readScreens(o.value(QLatin1String("screens")));
        activate(text(o, "active"));
        haveState_ = true;
    } else if (type == QLatin1String("window") || type == QLatin1String("written")) {
        if (type == QLatin1String("window")) {
            upsert(o.value(QLatin1String("window")).toObject());
        } else {
            for (const QJsonValue v : o.value(QLatin1String("windows")).toArray())
                upsert(v.toObject(), false);
        }
    } else if (type == QLatin1String("removed")) {
        const std::string uuid = text(o, "id");
        // The uuid stays in elements_, so its number is not given to another window.
        std::erase_if(windows_, [&](const KWinWindow& w) { return w.uuid == uuid; });
        std::erase(activations_, uuid);
        // Clears the active window without setting change.activated, so a removal by itself
        // announces no activation.
        if (active_ == uuid) active_.clear();
    } else if (type == QLatin1String("screens")) {
        readScreens(o.value(QLatin1String("screens")));
    } else if (type == QLatin1String("active")) {
        activate(text(o, "id"));
    } else {
        // An unknown type changes nothing, so it wakes no waiter.
        return change;
    }
    // Each new process is listed once, however many windows it brought; windows without a positive
    // pid are passed over.
    for (const auto& w : windows_)
        if (w.pid > 0 && !knownPids.contains(w.pid) &&
            std::find(change.newPids.begin(), change.newPids.end(), w.pid) == change.newPids.end())
            change.newPids.push_back(w.pid);
    touch();
    return change;
}

void KWinModel::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    touch();
}

KWinModel::Snapshot KWinModel::snapshot() const {
    std::lock_guard lock(mutex_);
    // The values must follow the order in which Snapshot declares its fields.
    return Snapshot{windows_, screens_, active_, activations_, haveState_, closed_};
}

const KWinWindow* KWinModel::Snapshot::find(std::uint64_t element) const {
    for (const auto& w : windows)
        if (w.element == element) return &w;
    return nullptr;
}

Point KWinModel::mainOrigin() const {
    std::lock_guard lock(mutex_);
    if (screens_.empty()) return Point{0, 0};
    return Point{screens_.front().frame.x, screens_.front().frame.y};
}

std::optional<KWinWindow> KWinModel::window(std::uint64_t element) const {
    std::lock_guard lock(mutex_);
    for (const auto& w : windows_)
        if (w.element == element) return w;
    return std::nullopt;
}

// `done` runs with mutex_ held and must not call back into the model, whose methods lock the same
// mutex; it gets a snapshot to look at instead.
bool KWinModel::waitUntil(const std::function<bool(const Snapshot&)>& done,
                          std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(mutex_);
    for (;;) {
        const Snapshot now{windows_, screens_, active_, activations_, haveState_, closed_};
        // Tested before closed_, so a condition that already holds succeeds even after the model
        // is closed.
        if (done(now)) return true;
        if (closed_) return false;
        const std::uint64_t seen = version_;
        // No change can slip in between the copy and the wait, because the lock is held until the
        // wait lets go of it. Each new version leads to another test of `done`; the deadline
        // passing without one gives false.
        if (!changed_.wait_until(lock, deadline, [&] { return version_ != seen; })) return false;
    }
}

}  // namespace gridmoor::kwin
