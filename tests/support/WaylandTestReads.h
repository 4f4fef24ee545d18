// What the tests on Wayland desktops read of the window system, and of the gridmoor program
// they run in the desktop's session.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QStringList>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/WindowSystem.h"
#include "support/QtWait.h"

namespace gridmoor::testing {

// Frames within a pixel of each other, as compositors round them.
inline ::testing::AssertionResult nearFrame(const Rect& got, const Rect& want) {
    if (std::fabs(got.x - want.x) <= 1 && std::fabs(got.y - want.y) <= 1 &&
        std::fabs(got.width - want.width) <= 1 && std::fabs(got.height - want.height) <= 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got " << got.x << "," << got.y << " " << got.width << "x" << got.height << ", want "
           << want.x << "," << want.y << " " << want.width << "x" << want.height;
}

inline std::vector<Element> windowsOf(WindowSystem& ws, Pid pid) {
    const auto value = ws.attribute(ws.applicationElement(pid), Attr::windows);
    if (!value) return {};
    return std::get<std::vector<Element>>(*value);
}

inline RunningApp appOf(WindowSystem& ws, Pid pid) {
    for (const RunningApp& app : ws.runningApps())
        if (app.pid == pid) return app;
    ADD_FAILURE() << "no running application for pid " << pid;
    return {};
}

// A window's frame as position and size read together; empty when either cannot be read.
inline Rect frameOf(WindowSystem& ws, Element window) {
    const auto p = ws.attribute(window, Attr::position);
    const auto s = ws.attribute(window, Attr::size);
    if (!p || !s) return {};
    const Point point = std::get<Point>(*p);
    const Size size = std::get<Size>(*s);
    return Rect{point.x, point.y, size.width, size.height};
}

// Runs the gridmoor program with `args` in the environment `env` to its end, while this
// process keeps its event loop turning (it may be the desktop's peer in what the program
// does): its standard output, or nothing when it failed.
inline std::optional<std::string> runGridmoor(const std::vector<std::string>& env,
                                              const QStringList& args) {
    QProcess process;
    QStringList environment;
    for (const std::string& e : env)
        environment << QString::fromStdString(e);
    process.setEnvironment(environment);
    process.start(QStringLiteral(GRIDMOOR_BINARY), args);
    if (!pumpUntil([&] { return process.state() == QProcess::NotRunning; },
                   std::chrono::seconds(30)))
        return std::nullopt;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput().toStdString();
}

// The title of the last report the instance of the session with this HOME wrote.
inline std::string lastReportTitle(const std::string& home) {
    QFile file(QString::fromStdString(home + "/data/Gridmoor/last-report.json"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll())["title"].toString().toStdString();
}

}  // namespace gridmoor::testing
