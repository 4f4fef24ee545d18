// The closed set of ways an action can fail, each with its fixed message.
#pragma once

#include <stdexcept>
#include <string>

namespace gridmoor {

class ActionError : public std::exception {
  public:
    enum class Kind {
        noFocusedWindow,
        offScreen,
        noWindows,
        settings,
        noArrangement,
        invalid,
        hotkey,
        notRunning,
        noPermission,
        noFrontApp,
        displayLost,
    };

    static ActionError noFocusedWindow(std::string name) {
        return {Kind::noFocusedWindow, std::move(name)};
    }
    static ActionError offScreen(std::string title) { return {Kind::offScreen, std::move(title)}; }
    static ActionError noWindows(std::string name) { return {Kind::noWindows, std::move(name)}; }
    static ActionError settings(std::string text) { return {Kind::settings, std::move(text)}; }
    static ActionError noArrangement(std::string text) {
        return {Kind::noArrangement, std::move(text)};
    }
    static ActionError invalid(std::string text) { return {Kind::invalid, std::move(text)}; }
    static ActionError hotkey(std::string text) { return {Kind::hotkey, std::move(text)}; }
    static ActionError notRunning(std::string name) { return {Kind::notRunning, std::move(name)}; }
    // `detail` is the window system's reason, such as "no EWMH window manager running".
    static ActionError noPermission(std::string detail) {
        return {Kind::noPermission, std::move(detail)};
    }
    // Why windows cannot be reached: the connection to the display is gone, or there is no access
    // for the reason `detail` gives.
    static ActionError noAccess(bool displayLost, std::string detail) {
        return displayLost ? ActionError{Kind::displayLost, {}} : noPermission(std::move(detail));
    }
    static ActionError noFrontApp() { return {Kind::noFrontApp, {}}; }

    Kind kind() const { return kind_; }
    const std::string& payload() const { return payload_; }
    // The description shown to the user.
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    friend bool operator==(const ActionError& a, const ActionError& b) {
        return a.kind_ == b.kind_ && a.payload_ == b.payload_;
    }

  private:
    ActionError(Kind kind, std::string payload);

    Kind kind_;
    std::string payload_;
    std::string message_;
};

// A failure of the file system or a file's content; shown by its own description.
class FileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace gridmoor
