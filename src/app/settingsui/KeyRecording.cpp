// Turning key presses into combo texts while a hotkey is being recorded.
#include "app/settingsui/KeyRecording.h"

#include <QKeySequence>

#include "app/base/ActionError.h"
#include "app/hotkeys/HotKeyBindings.h"
#include "app/hotkeys/HotKeyCenter.h"
#include "app/hotkeys/KeyCodes.h"
#include "app/hotkeys/KeyCombo.h"
#include "app/hotkeys/KeyNames.h"

namespace gridmoor {

// Runs one hotkey recording at a time on a shared object. start() releases the global hotkeys and
// remembers the binding and its callback, press() turns key events into a combo text for that
// callback, and stop() forgets both and registers the hotkeys again. A refused press keeps the
// recording open with the reason in refusal. Listeners are told after each of these changes so
// they can read the public fields.
KeyRecording& KeyRecording::shared() {
    static KeyRecording recording;
    return recording;
}

void KeyRecording::start(const std::string& bindingKey, OnSet onSet) {
    // Ending an earlier recording registers the hotkeys again, so this has to come before the
    // clear() below.
    stop();
    key = bindingKey;
    refusal.reset();
    onSet_ = std::move(onSet);
    HotKeyCenter::clear();
    changed();
}

void KeyRecording::stop() {
    if (!key) return;
    key.reset();
    refusal.reset();
    onSet_ = nullptr;
    HotKeyBindings::reload();
    changed();
}

void KeyRecording::press(int qtKey, Qt::KeyboardModifiers modifiers) {
    if (!key) return;
    switch (qtKey) {
        case Qt::Key_Escape:
            stop();
            return;
        case Qt::Key_Delete:
        case Qt::Key_Backspace: {
            // The callback is copied because stop() empties onSet_; if the callback itself ended
            // the recording, the function being run would otherwise be destroyed.
            const OnSet onSet = onSet_;
            if (onSet) onSet(std::nullopt);
            stop();
            return;
        }
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Shift:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            return;
        default:
            break;
    }
    try {
        const std::optional<std::string> name = keyName(qtKey);
        if (!name) {
            throw ActionError::hotkey(QKeySequence(qtKey).toString().toStdString() +
                                      ": this key cannot be a hotkey");
        }
        // Other Qt modifiers are ignored, so a 3 from the keypad records the same as one from the
        // number row.
        ModifierFlags flags;
        if (modifiers & Qt::ControlModifier) flags.bits |= ModifierFlags::control;
        if (modifiers & Qt::AltModifier) flags.bits |= ModifierFlags::option;
        if (modifiers & Qt::ShiftModifier) flags.bits |= ModifierFlags::shift;
        if (modifiers & Qt::MetaModifier) flags.bits |= ModifierFlags::command;
        // A name added to keyName() needs an entry in this map too: at() throws std::out_of_range
        // for an unknown one, and the handler below takes only ActionError.
        const std::string text = KeyNames::text(KeyCodes::map().at(*name).code, flags);
        // The result is dropped; parsing serves as a check, and an ActionError from it becomes the
        // refusal.
        KeyCombo::parse(text);
        const OnSet onSet = onSet_;
        // The callback runs before stop(), so the hotkeys are registered again after the new combo
        // was handed over. If it throws ActionError, the recording stays open.
        if (onSet) onSet(text);
        stop();
    } catch (const ActionError& error) {
        refusal = error.message();
        changed();
    }
}

void KeyRecording::onChange(std::function<void()> callback) {
    listeners_.push_back(std::move(callback));
}

void KeyRecording::changed() {
    // Looping over a copy lets a listener register another one, which is first called at the next
    // change.
    for (const auto& listener : std::vector(listeners_))
        listener();
}

std::optional<std::string> keyName(int qtKey) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return std::string(1, static_cast<char>('a' + (qtKey - Qt::Key_A)));
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return std::string(1, static_cast<char>('0' + (qtKey - Qt::Key_0)));
    switch (qtKey) {
        case Qt::Key_Left:
            return "left";
        case Qt::Key_Right:
            return "right";
        case Qt::Key_Up:
            return "up";
        case Qt::Key_Down:
            return "down";
        case Qt::Key_Space:
            return "space";
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return "return";
        default:
            return std::nullopt;
    }
}

}  // namespace gridmoor
