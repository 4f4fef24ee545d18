// Walks a window's controls and checks what a screen reader hears against what the window shows.
#pragma once

#include <QString>
#include <optional>
#include <vector>

class QLabel;
class QWidget;

namespace gridmoor::testing {

// Every control of `window` that the Tab key can reach, as the window stands: hidden controls
// (another tab's) are left out, and so is a widget that hands its focus to another.
std::vector<QWidget*> focusable(QWidget* window);

// The text a label shows: with a buddy, "&x" marks a mnemonic and "&&" is one '&'.
QString shownText(const QLabel* label);

// The label the window shows for `control`, found from the layout, not from what names it for
// screen readers: its form row's label; the title of the tab it is the page of; the text of a
// button or check box outside a form's field column; or a label laid out just before it (only
// other labels between) that is its buddy. Empty when the window shows none.
QString shownLabel(const QWidget* control);

// The value the window shows for `control`: the text beside a slider in its row, the text a
// button shows when that is not its label, what a text field holds; nothing for other controls.
std::optional<QString> shownValue(const QWidget* control);

// Adds a test failure for every control `focusable` finds in `window` whose accessible name is
// not its shown label (or that has none), or that reports another value than it shows; `where`
// names the window in the messages. Returns the controls checked.
std::vector<QWidget*> expectNamedAsShown(QWidget* window, const QString& where);

}  // namespace gridmoor::testing
