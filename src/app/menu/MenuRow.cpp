// Making menu rows.
#include "app/menu/MenuRow.h"

namespace gridmoor {

// Builds each kind of row from a default MenuRow, setting just the fields that kind needs and
// leaving the rest at their defaults. Info rows and separators are disabled, so they cannot be
// chosen.
MenuRow MenuRow::action(std::string title, std::function<void()> run) {
    MenuRow row;
    row.kind = Kind::action;
    row.title = std::move(title);
    row.run = std::move(run);
    return row;
}

MenuRow MenuRow::info(std::string title) {
    MenuRow row;
    row.kind = Kind::info;
    row.title = std::move(title);
    row.enabled = false;
    return row;
}

MenuRow MenuRow::separator() {
    MenuRow row;
    row.kind = Kind::separator;
    row.enabled = false;
    return row;
}

MenuRow MenuRow::submenu(std::string title, std::vector<MenuRow> children) {
    MenuRow row;
    row.kind = Kind::submenu;
    row.title = std::move(title);
    row.children = std::move(children);
    return row;
}

MenuRow MenuRow::submenu(std::string title, std::function<std::vector<MenuRow>()> later) {
    MenuRow row;
    row.kind = Kind::submenu;
    row.title = std::move(title);
    // children stays empty here; items() calls the function anew each time and keeps no result.
    row.later = std::move(later);
    return row;
}

}  // namespace gridmoor
