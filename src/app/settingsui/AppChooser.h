// "Other App…": choosing any installed application, from the desktop's entries, to join a group.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace gridmoor::AppChooser {

// Lists the installed applications with a filter field and "Add to Group"; the chosen one's
// identifier, or nothing when cancelled or when the entry cannot be one (an alert says so).
std::optional<std::string> pick(QWidget* parent);

}  // namespace gridmoor::AppChooser
