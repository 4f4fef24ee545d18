// System-wide hotkeys and the handlers their presses reach.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/hotkeys/KeyCombo.h"

namespace gridmoor::HotKeyCenter {

using Handler = std::function<void()>;

// Grabs the combination for the whole desktop. Nothing on success; otherwise why it failed:
// "already used by another app" or "error <status>".
std::optional<std::string> registerCombo(const KeyCombo& combo, Handler handler);
// Releases every hotkey and forgets every handler; the next registration gets id 1 again.
void clear();

// Forgets the hotkeys without releasing them, and that a press callback was installed; for
// tests, whose window system is new each time.
void reset();

}  // namespace gridmoor::HotKeyCenter
