// Shared pieces of the X11 tests: a session with the window system under test, typed reads.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "core/CorePrinters.h"
#include "platform/x11/X11WindowSystem.h"
#include "support/QtWait.h"
#include "support/X11Session.h"

namespace gridmoor {

inline void PrintTo(const Element& e, std::ostream* os) {
    *os << "Element(" << e.id << ")";
}

}  // namespace gridmoor

namespace gridmoor::testing {

// Reads one attribute as the type the interface promises for it.
template <typename T>
std::optional<T> read(WindowSystem& ws, Element element, std::string_view name) {
    auto value = ws.attribute(element, name);
    if (!value) return std::nullopt;
    if (const T* typed = std::get_if<T>(&*value)) return *typed;
    return std::nullopt;
}

inline Element windowElement(xcb_window_t w) {
    return Element{w};
}

inline std::optional<Rect> axFrame(WindowSystem& ws, Element window) {
    auto position = read<Point>(ws, window, Attr::position);
    auto size = read<Size>(ws, window, Attr::size);
    if (!position || !size) return std::nullopt;
    return Rect{position->x, position->y, size->width, size->height};
}

inline void writeFrame(WindowSystem& ws, Element window, const Rect& frame) {
    ws.setAttribute(window, Attr::size, Size{frame.width, frame.height});
    ws.setAttribute(window, Attr::position, Point{frame.x, frame.y});
    ws.setAttribute(window, Attr::size, Size{frame.width, frame.height});
}

// A session with a window manager and the window system under test connected to it.
class X11Test : public ::testing::Test {
  protected:
    explicit X11Test(WindowManager wm = WindowManager::openbox) : options_{wm} {}
    explicit X11Test(SessionOptions options) : options_(options) {}

    void SetUp() override {
        session_ = std::make_unique<X11Session>(options_);
        ASSERT_TRUE(session_->ok()) << session_->error();
        session_->exportEnvironment();
        ws_ = x11::X11WindowSystem::connect(session_->display().c_str());
        ASSERT_NE(ws_, nullptr);
    }
    void TearDown() override {
        ws_.reset();
        session_.reset();
    }

    X11Session& session() { return *session_; }
    x11::X11WindowSystem& ws() { return *ws_; }

    SessionOptions options_;
    std::unique_ptr<X11Session> session_;
    std::unique_ptr<x11::X11WindowSystem> ws_;
};

}  // namespace gridmoor::testing
