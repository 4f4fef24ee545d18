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
    // For a submenu whose rows are made only when it opens, instead of `children`: a menu of
    // thousands of arrangements then costs nothing until someone looks into it.
    std::function<std::vector<MenuRow>()> later;
    // Runs after the menu has closed.
    std::function<void()> run;

    // A submenu's rows, made now when they are made only on opening.
    std::vector<MenuRow> items() const { return later ? later() : children; }

    static MenuRow action(std::string title, std::function<void()> run);
    static MenuRow info(std::string title);
    static MenuRow separator();
    static MenuRow submenu(std::string title, std::vector<MenuRow> children);
    static MenuRow submenu(std::string title, std::function<std::vector<MenuRow>()> later);
};

}  // namespace gridmoor
