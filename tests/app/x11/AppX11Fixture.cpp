// A private X session with the application logic running on the real X11 backend.
#include "app/x11/AppX11Fixture.h"

#include <cmath>
#include <sstream>

#include "app/actions/Animator.h"
#include "app/actions/CycleActions.h"
#include "app/actions/UndoStore.h"
#include "app/arrangements/ArrangementStore.h"
#include "app/base/Preferences.h"
#include "app/base/Report.h"
#include "app/hotkeys/HotKeyBindings.h"
#include "app/settings/SettingsStore.h"
#include "app/shell/App.h"
#include "app/targets/FrontTracker.h"
#include "platform/Platform.h"

namespace gridmoor::testing {

void AppX11Test::SetUp() {
    session_ = std::make_unique<X11Session>(sessionOptions());
    ASSERT_TRUE(session_->ok()) << session_->error();
    session_->exportEnvironment();
    // Most sessions have no tray: the notice that says so would take the focus from the windows
    // a test works with. The test of the notice turns this back.
    Preferences::setNoTrayNoticeShown(true);
    ws_ = x11::X11WindowSystem::connect(session_->display().c_str());
    ASSERT_NE(ws_, nullptr);
    Platform::install(*ws_, clock_);
    App::resetState();
    SettingsStore::load();
}

void AppX11Test::TearDown() {
    App::resetState();
    ws_.reset();
    session_.reset();
}

RunningApp AppX11Test::appOf(const Client& client) {
    for (const RunningApp& app : ws().runningApps()) {
        if (app.pid == client.pid) return app;
    }
    ADD_FAILURE() << "no running application for pid " << client.pid;
    return {};
}

void AppX11Test::activate(const Client& client) {
    // mutter, busy starting up on a loaded machine, now and then drops an activation request
    // (seen under ctest -j2): it is asked again rather than waited on for nothing.
    bool active = false;
    for (int attempt = 0; attempt < 3 && !active; ++attempt) {
        session().xdotool({"windowactivate", "--sync", std::to_string(client.window)});
        active = session().waitUntil([&] { return session().activeWindow() == client.window; },
                                     std::chrono::seconds(4));
    }
    ASSERT_TRUE(active);
}

void AppX11Test::splitMonitors() {
    ASSERT_TRUE(session().splitMonitors());
    ASSERT_TRUE(pumpUntil([&] { return ws().screens().size() == 2; }));
}

void AppX11Test::joinMonitors() {
    ASSERT_TRUE(session().joinMonitors());
    ASSERT_TRUE(pumpUntil([&] { return ws().screens().size() == 1; }));
}

::testing::AssertionResult near(const Rect& got, const Rect& want) {
    const bool ok = std::fabs(got.x - want.x) <= 2 && std::fabs(got.y - want.y) <= 2 &&
                    std::fabs(got.width - want.width) <= 2 &&
                    std::fabs(got.height - want.height) <= 2;
    if (ok) return ::testing::AssertionSuccess();
    std::ostringstream out;
    out << "got " << got.x << "," << got.y << " " << got.width << "x" << got.height << ", want "
        << want.x << "," << want.y << " " << want.width << "x" << want.height;
    return ::testing::AssertionFailure() << out.str();
}

}  // namespace gridmoor::testing
