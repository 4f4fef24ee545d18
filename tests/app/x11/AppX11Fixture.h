// A private X session with the application logic running on the real X11 backend.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/QtClock.h"
#include "platform/x11/X11WindowSystem.h"
#include "support/QtWait.h"
#include "support/X11Session.h"

namespace gridmoor::testing {

class AppX11Test : public ::testing::Test {
  protected:
    // The session each test starts: openbox unless a fixture asks for another manager.
    virtual SessionOptions sessionOptions() const { return {}; }
    void SetUp() override;
    void TearDown() override;

    X11Session& session() { return *session_; }
    x11::X11WindowSystem& ws() { return *ws_; }
    // The running application of a launched client.
    RunningApp appOf(const Client& client);
    // A client's outer frame as the window manager's frame window has it.
    Rect frameOf(const Client& client) { return session().frameOf(client.window).value_or(Rect{}); }
    // Makes the client's window the active one and waits until it is.
    void activate(const Client& client);
    // Splits the screen into two side-by-side monitors, LEFT (primary) and RIGHT, and back.
    void splitMonitors();
    void joinMonitors();

    std::unique_ptr<X11Session> session_;
    std::unique_ptr<x11::X11WindowSystem> ws_;
    QtClock clock_;
};

// Frames compared the way the actions judge them: within two points in every number.
::testing::AssertionResult near(const Rect& got, const Rect& want);

}  // namespace gridmoor::testing
