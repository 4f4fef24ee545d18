// A menu as plain data: what the status menu shows, built from the state and drawn by a thin Qt
// adapter, so that tests read the rows without any widget.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace gridmoor {

struct MenuRow {
    enum class Kind { action, info, separator, submenu };

    Kind kind = Kind::info;
    std::string title;
    bool enabled = true;
    bool checked = false;
    // The global hotkey shown beside the title, such as "Ctrl+Alt+Super+F"; for display only.
    std::string shortcut;
    std::vector<MenuRow> children;
    // Runs after the menu has closed.
    std::function<void()> run;

    static MenuRow action(std::string title, std::function<void()> run);
    static MenuRow info(std::string title);
    static MenuRow separator();
    static MenuRow submenu(std::string title, std::vector<MenuRow> children);
};

}  // namespace gridmoor
