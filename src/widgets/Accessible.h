// Labels and values that screen readers hear as the window shows them.
#pragma once

#include <QString>
#include <functional>

class QLabel;
class QSlider;
class QWidget;

namespace gridmoor::Accessible {

// A label showing `text` as written (no markup, and an '&' is an '&') that names `control` for
// screen readers: its buddy, so that Qt names the control from it, and also its accessible name
// where Qt takes a buddy's text for nothing (a button's own text wins, an item view has none).
// A button's own text is then what it holds (a recorded key, say), so it becomes the button's
// description; buttons whose text changes are labelled afresh. The caller lays the label out
// beside `control`, under the same parent widget.
QLabel* label(const QString& text, QWidget* control);

// Names a control that the window labels with something other than a label, such as a tab's page
// with the tab's title.
void name(QWidget* control, const QString& text);

// What a slider's position stands for, in the units its row shows.
struct Reading {
    double number;
    QString text;  // as the row shows it, such as "6 pt"
};

// A horizontal slider that screen readers hear as `read` gives its position, both as the value
// text and as the number, instead of as the position itself; `read` must grow evenly with the
// position.
QSlider* slider(std::function<Reading(int position)> read);

}  // namespace gridmoor::Accessible
