// The frame dump.
#include "app/actions/DumpFrames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/base/JSONFile.h"
#include "app/base/Paths.h"
#include "app/base/Report.h"
#include "app/screens/ScreenMap.h"
#include "app/targets/Target.h"

namespace gridmoor::DumpFrames {
namespace {
// Resolves the current target and writes its windows' titles and frames, the screen's usable area
// and the focused title as one JSON object. The outcome is posted as a report, and a failure is
// caught and reported too.
void putFrame(QJsonObject& o, const Rect& r) {
    o["x"] = r.x;
    o["y"] = r.y;
    o["w"] = r.width;
    o["h"] = r.height;
}
}  // namespace

QString file() {
    return Paths::dataFile("dump.json");
}

void write() {
    try {
        const Target target = Target::resolve();
        QJsonArray windows;
        for (const AXWindow& w : target.windows) {
            QJsonObject o;
            o["title"] = QString::fromStdString(w.title);
            // A window that cannot be read now is listed by title only: no made-up numbers.
            if (const auto frame = axFrame(w.element)) putFrame(o, *frame);
            // Appended even without a frame, so the list keeps the target's order and its length
            // matches the count posted below.
            windows.append(o);
        }
        QJsonObject area;
        // Converted through the screen map, as the window actions do, so area and windows can be
        // compared.
        putFrame(area, ScreenMap::ax(target.screen.visibleFrame));
        const auto focused = AppWindows::focused(target.app.pid);
        QJsonObject dump;
        dump["focused"] = QString::fromStdString(focused ? focused->title : "none");
        dump["area"] = area;
        dump["windows"] = windows;
        // Written once all is gathered: a target that fails to resolve throws earlier and leaves
        // the previous dump alone.
        JSONFile::write(file(), QJsonDocument(dump));
        Report::post(Report::make("Dumped " + std::to_string(target.windows.size()) + " windows"),
                     true);
    } catch (const std::exception& error) {
        Report::fail("Dump", error);
    }
}

}  // namespace gridmoor::DumpFrames
