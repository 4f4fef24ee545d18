// The status menu's content: every row, built afresh from the state each time the menu opens.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/arrangements/Arrangement.h"
#include "app/base/Report.h"
#include "app/menu/MenuRow.h"

namespace gridmoor {

// A row that runs `run` after the menu has closed. With `hotkey` (a binding key) it shows the
// combination registered for that binding, for display only.
MenuRow ActionItem(std::string title, const std::optional<std::string>& hotkey, bool checked,
                   std::function<void()> run);

namespace StatusMenu {
// The whole menu, in section order. Reads only what is in memory, except the display key, the
// window system's trust and the front application.
std::vector<MenuRow> rows();
// What "Quit Gridmoor" does; start-up sets it.
void setQuit(std::function<void()> quit);
// While windows cannot be reached: why, "Window Access Unavailable (<reason>)", in the window
// system's words; the menu's row (with "…") and the settings window's line show it.
std::string windowAccessTitle();
// What that row does, and the settings window's button too: asks the window system for access,
// and explains in a prompt what is still missing.
void explainWindowAccess();
}  // namespace StatusMenu

namespace MenuSections {
void phoneHome(std::vector<MenuRow>& menu);
void status(std::vector<MenuRow>& menu);
void layouts(std::vector<MenuRow>& menu);
void arrangements(std::vector<MenuRow>& menu);
// The rows of the Arrangements submenu, made when it opens.
std::vector<MenuRow> arrangementRows();
void groups(std::vector<MenuRow>& menu);
void settings(std::vector<MenuRow>& menu);

// A refused site, and the failures of updates, news and usage counting, each only when present.
std::vector<std::string> phoneHomeErrors();
MenuRow scopeItem(const std::string& id, const std::string& name,
                  const std::vector<Arrangement>& arrangements, bool front, bool here);
std::vector<MenuRow> scopeItems(const std::vector<Arrangement>& arrangements, bool here);
std::vector<MenuRow> arrangementMenu(const Arrangement& arrangement, bool here);
MenuRow otherDisplays(const std::vector<Arrangement>& arrangements);
}  // namespace MenuSections

namespace MenuText {
// The time of day in the locale's short form.
std::string time(Clock::WallTime at);
// The date in the locale's short form and the time of day.
std::string dateTime(Clock::WallTime at);
}  // namespace MenuText

}  // namespace gridmoor
