// Recording a hotkey from the next key press: one recording at a time, with Gridmoor's own global
// hotkeys released meanwhile so the press reaches the window.
#pragma once

#include <QtCore/qnamespace.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace gridmoor {

class KeyRecording {
  public:
    // Called with the recorded combo text, or nothing to clear the hotkey.
    using OnSet = std::function<void(const std::optional<std::string>&)>;

    static KeyRecording& shared();

    // The binding key being recorded; nothing when not recording.
    std::optional<std::string> key;
    // Why the last press was refused.
    std::optional<std::string> refusal;

    // Stops any recording, then records for `bindingKey`.
    void start(const std::string& bindingKey, OnSet onSet);
    // Ends the recording (if any) and registers the hotkeys again.
    void stop();
    // A key press while recording. Escape cancels, Delete or Backspace clears the hotkey, a
    // modifier alone waits for the rest, and anything else becomes the hotkey when it forms one.
    void press(int qtKey, Qt::KeyboardModifiers modifiers);

    void onChange(std::function<void()> callback);

  private:
    void changed();
    OnSet onSet_;
    std::vector<std::function<void()>> listeners_;
};

// The key-table name of a Qt key ("f", "3", "left", "space", "return"), or nothing.
std::optional<std::string> keyName(int qtKey);

}  // namespace gridmoor
