// Building the status menu's rows from the state in memory.
#include "app/menu/StatusMenu.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <map>
#include <unordered_map>

#include "app/actions/CycleActions.h"
#include "app/actions/LayoutActions.h"
#include "app/actions/UndoStore.h"
#include "app/arrangements/ArrangementStore.h"
#include "app/base/BuiltInActions.h"
#include "app/base/ModalGate.h"
#include "app/base/Preferences.h"
#include "app/base/Report.h"
#include "app/commands/BuiltInRun.h"
#include "app/commands/URLTrigger.h"
#include "app/edits/ArrangementEdits.h"
#include "app/edits/GroupEdits.h"
#include "app/hotkeys/HotKeyBindings.h"
#include "app/hotkeys/KeyCombo.h"
#include "app/hotkeys/KeyNames.h"
#include "app/menu/BrackwenLinks.h"
#include "app/news/News.h"
#include "app/prompts/Prompt.h"
#include "app/restore/SaveRestore.h"
#include "app/screens/DisplayKey.h"
#include "app/settings/SettingsStore.h"
#include "app/targets/FrontTracker.h"
#include "app/targets/Scope.h"
#include "app/updates/Updater.h"
#include "app/usage/UsageSender.h"
#include "app/usage/UsageStore.h"
#include "platform/Platform.h"

namespace gridmoor {
namespace {

// Builds the status menu as a list of MenuRow values, with section functions appending in turn to
// one vector. Data comes from the stores, the front application and the window system, and a store
// that failed to load yields fewer rows plus an error line in the status section. Row actions
// capture copies of what they need, because they run long after the building functions have
// returned. Arrangement rows are nested functions: the top level makes a title with a count, and
// the deeper lists are made as their submenus open. The one variable kept here is the quit
// function, read when its row is chosen.
std::function<void()> quitAction;

constexpr std::size_t problemRowLimit = 12;

// Where the lines that did not fit are: the log goes to syslog under the ident "Gridmoor".
constexpr const char* logHint = "journalctl -t Gridmoor";

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Runs `body` under the runner with the menu's options.
std::function<void()> runner(const std::string& name, std::function<std::optional<Report>()> body) {
    // Building the row runs nothing: the body waits in this closure and goes to LayoutActions::run
    // when the row is chosen.
    return [name, body = std::move(body)] { LayoutActions::run(name, {}, body); };
}

// A failed lookup is treated like having no front application, so it costs the rows that depend on
// one and the rest of the menu is still built.
std::optional<RunningApp> frontApp() {
    try {
        return FrontTracker::shared().front();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Returns a reference, so the empty list must be static to outlive the call. A load error looks
// like an empty store here; status() is what shows the error text.
const std::vector<Arrangement>& storedArrangements() {
    static const std::vector<Arrangement> none;
    const auto* list = std::get_if<std::vector<Arrangement>>(&ArrangementStore::loaded());
    return list ? *list : none;
}

// Plain string order of names; equal names keep store order.
std::vector<Arrangement> byName(std::vector<Arrangement> list) {
    // The list is a by-value copy, so sorting leaves the caller's order alone. The comparison is
    // by character code, which puts "Zebra" before "apple".
    std::stable_sort(list.begin(), list.end(),
                     [](const Arrangement& a, const Arrangement& b) { return a.name < b.name; });
    return list;
}

// The arrangements grouped by `key`, each group in store order, the groups sorted by the `label`
// of their first arrangement in plain string order (equal labels keep their first appearance).
std::vector<std::vector<Arrangement>> groupedBy(const std::vector<Arrangement>& arrangements,
                                                std::string Arrangement::*key,
                                                std::string Arrangement::*label) {
    std::vector<std::vector<Arrangement>> groups;
    std::unordered_map<std::string, std::size_t> groupOf;  // thousands of groups stay linear
    for (const Arrangement& a : arrangements) {
        // groups.size() is the index a new group is about to take, and try_emplace ignores it for
        // a known key. Keys x, y, x thus get indexes 0, 1, 0, and the third arrangement joins the
        // first. The emplace_back must follow at once to keep the map and the vector in step.
        const auto [at, isNew] = groupOf.try_emplace(a.*key, groups.size());
        if (isNew) groups.emplace_back();
        groups[at->second].push_back(a);
    }
    // Sorting has to wait until the grouping is finished, because it moves groups and makes the
    // indexes in groupOf stale. front() is valid since a group is created together with its first
    // arrangement.
    std::stable_sort(groups.begin(), groups.end(), [&](const auto& x, const auto& y) {
        return x.front().*label < y.front().*label;
    });
    return groups;
}

}  // namespace

MenuRow ActionItem(std::string title, const std::optional<std::string>& hotkey, bool checked,
                   std::function<void()> run) {
    MenuRow row = MenuRow::action(std::move(title), std::move(run));
    row.checked = checked;
    // The shortcut needs both sources: the binding must be among the registered combinations, and
    // its text comes from the settings. A hotkey that is written in the settings but not
    // registered therefore shows nothing, as does any hotkey while the settings failed to load.
    if (hotkey && HotKeyBindings::combos().contains(*hotkey)) {
        if (const auto* settings = std::get_if<Settings>(&SettingsStore::current())) {
            if (const auto text = settings->hotkeys.find(*hotkey); text != settings->hotkeys.end())
                row.shortcut = KeyNames::shortcut(text->second);
        }
    }
    return row;
}

namespace StatusMenu {

// phoneHome() and status() end with their own separator when they added something, so none is
// placed after them here. The two separators pushed here are unconditional because layouts() and
// arrangements() add rows on every call, even when groups() adds none.
std::vector<MenuRow> rows() {
    std::vector<MenuRow> menu;
    MenuSections::phoneHome(menu);
    MenuSections::status(menu);
    MenuSections::layouts(menu);
    menu.push_back(MenuRow::separator());
    MenuSections::arrangements(menu);
    MenuSections::groups(menu);
    menu.push_back(MenuRow::separator());
    MenuSections::settings(menu);
    return menu;
}

void setQuit(std::function<void()> quit) {
    quitAction = std::move(quit);
}

std::string windowAccessTitle() {
    return "Window Access Unavailable (" + Platform::ws().accessProblem().reason + ")";
}

// What takes the place of a permission prompt here: the window system is asked for access where
// it can grant it, and what is still missing is explained in its words.
void explainWindowAccess() {
    WindowSystem& ws = Platform::ws();
    ws.requestTrust();
    // Trust is tested again after the request, so access granted at once ends here without a
    // prompt. The problem is read afterwards too, and so describes what is still missing.
    if (ws.isTrusted()) return;
    const AccessProblem problem = ws.accessProblem();
    Prompt::warn(problem.heading, problem.advice);
}

}  // namespace StatusMenu

namespace MenuSections {

std::vector<std::string> phoneHomeErrors() {
    std::vector<std::string> lines;
    if (auto problem = Preferences::siteProblem()) lines.push_back(std::move(*problem));
    if (const auto& error = Updater::shared().lastError) lines.push_back("Update check: " + *error);
    // The loop goes over pointers to the optionals to avoid copying them: *line tests whether
    // there is a message and **line is its text.
    for (const auto* line : {&News::lastError(), &UsageSender::lastError(), &UsageStore::problem()})
        if (*line) lines.push_back(**line);
    return lines;
}

void phoneHome(std::vector<MenuRow>& menu) {
    // The size on entry tells at the end whether any row was added; without that test an empty
    // section would leave a stray separator at the top of the menu.
    const std::size_t before = menu.size();
    if (const auto& version = Updater::shared().available) {
        menu.push_back(ActionItem("Update Available: Gridmoor " + *version + "…", std::nullopt,
                                  false, [] { Updater::shared().checkForUpdates(); }));
    }
    for (const NewsItem& item : News::items()) {
        // A title the news rules shortened ends in its "…" already.
        const std::string title = item.title.ends_with("…") ? item.title : item.title + "…";
        menu.push_back(MenuRow::action(title, [item] { News::open(item); }));
    }
    if (!UsageConsent::answer())
        menu.push_back(MenuRow::action("Help Improve Gridmoor…", [] { UsageConsent::ask(); }));
    if (menu.size() > before) menu.push_back(MenuRow::separator());
}

void status(std::vector<MenuRow>& menu) {
    if (!Platform::ws().isTrusted()) {
        menu.push_back(ActionItem(StatusMenu::windowAccessTitle() + "…", std::nullopt, false,
                                  StatusMenu::explainWindowAccess));
        menu.push_back(MenuRow::separator());
    }
    // Lines from all sources are gathered before any is shown, so they share one limit. Their
    // order decides what is cut: file errors come first and the last report's problems come last,
    // so those are the first to drop out.
    std::vector<std::string> lines;
    if (const auto* error = std::get_if<SettingsStore::LoadError>(&SettingsStore::current()))
        lines.push_back("settings.json: " + error->text);
    if (const auto* error = std::get_if<ArrangementStore::LoadError>(&ArrangementStore::loaded()))
        lines.push_back("arrangements.json: " + error->text);
    for (const std::string& problem : HotKeyBindings::problems())
        lines.push_back("Hotkey " + problem);
    for (const std::string& error : phoneHomeErrors())
        lines.push_back(error);
    const std::optional<Report>& last = Report::last();
    if (last && !last->problems.empty()) {
        menu.push_back(MenuRow::info(last->title + ", " + MenuText::time(last->at)));
        lines.insert(lines.end(), last->problems.begin(), last->problems.end());
    }
    for (std::size_t i = 0; i < lines.size() && i < problemRowLimit; ++i)
        menu.push_back(MenuRow::info("  " + lines[i]));
    // With 15 lines, the first 12 are shown and this row says "…and 3 more"; with exactly 12 it is
    // absent.
    if (lines.size() > problemRowLimit) {
        menu.push_back(MenuRow::info("  …and " + std::to_string(lines.size() - problemRowLimit) +
                                     " more (" + logHint + ")"));
    }
    // Testing the lines is enough to cover the report's title row as well, since that row is added
    // only when the report has problems, which then are in the list.
    if (!lines.empty()) menu.push_back(MenuRow::separator());
}

void layouts(std::vector<MenuRow>& menu) {
    // Label and binding key come from the same built-in entry, so a row's title and its shortcut
    // cannot belong to different actions.
    const auto item = [](BuiltInAction action, std::function<void()> run) {
        const BuiltInActionInfo& info = BuiltInActions::info(action);
        return ActionItem(std::string(info.label), std::string(info.bindingKey), false,
                          std::move(run));
    };
    using A = BuiltInAction;
    menu.push_back(item(A::fit, [] { BuiltInRun::run(A::fit); }));
    menu.push_back(item(A::cascade, [] { BuiltInRun::run(A::cascade); }));
    // From the menu, returning the zoomed window goes straight on to the next one.
    menu.push_back(item(A::next, [] { CycleActions::step(1, CycleActions::Pace::atOnce); }));
    menu.push_back(item(A::previous, [] { CycleActions::step(-1, CycleActions::Pace::atOnce); }));
    menu.push_back(item(A::gather, [] { BuiltInRun::run(A::gather); }));
    menu.push_back(item(A::tidyAll, [] { BuiltInRun::run(A::tidyAll); }));
    MenuRow undo = item(A::undo, [] { Report::post(UndoStore::undo(), true); });
    // The state is taken as the menu is built: with nothing saved, the row stays in its place but
    // is disabled.
    undo.enabled = !UndoStore::saved().empty();
    menu.push_back(std::move(undo));
}

// Splits the store first by display key, then by the front scope. With 10 stored, 6 for these
// displays and 2 of those for the front scope, the front submenu gets 2, the scope rows below
// share 4 and "Other Displays" gets 4. Separators are added just before a part that has rows, so
// an absent part leaves no gap.
std::vector<MenuRow> arrangementRows() {
    const std::vector<Arrangement>& stored = storedArrangements();
    const std::string display = DisplayKey::current();
    std::vector<Arrangement> here, others;
    for (const Arrangement& a : stored)
        (a.displayKey == display ? here : others).push_back(a);

    // The scope can be missing because there is no front application or because Scope::of threw.
    // Both cases drop the front submenu and list all arrangements for these displays under their
    // own scopes.
    std::optional<Scope> frontScope;
    if (const auto app = frontApp()) {
        try {
            frontScope = Scope::of(*app);
        } catch (const std::exception&) {
        }
    }

    std::vector<MenuRow> rows;
    rows.push_back(MenuRow::info("For " + DisplayKey::label()));
    std::vector<Arrangement> rest;
    if (frontScope) {
        std::vector<Arrangement> own;
        for (const Arrangement& a : here)
            (a.bundleId == frontScope->id ? own : rest).push_back(a);
        // Added even when own is empty, because this submenu carries "Save Arrangement…", the way
        // to make the first one.
        rows.push_back(scopeItem(frontScope->id, frontScope->name, own, true, true));
    } else {
        rest = std::move(here);
    }
    if (!rest.empty()) {
        rows.push_back(MenuRow::separator());
        for (MenuRow& row : scopeItems(rest, true))
            rows.push_back(std::move(row));
    }
    if (!others.empty()) {
        rows.push_back(MenuRow::separator());
        rows.push_back(otherDisplays(others));
    }
    return rows;
}

void arrangements(std::vector<MenuRow>& menu) {
    const std::string display = DisplayKey::current();
    const auto& stored = storedArrangements();
    // Only the count is worked out with the top level; the rows wait for the submenu to open.
    // arrangementRows() asks for the display key again then, so it follows a change of displays
    // made in between.
    const auto here = std::count_if(stored.begin(), stored.end(),
                                    [&](const Arrangement& a) { return a.displayKey == display; });
    menu.push_back(MenuRow::submenu("Arrangements (" + std::to_string(here) + ")",
                                    [] { return arrangementRows(); }));

    const BuiltInActionInfo& restore = BuiltInActions::info(BuiltInAction::restoreDefault);
    menu.push_back(ActionItem(std::string(restore.label), std::string(restore.bindingKey), false,
                              [] { BuiltInRun::run(BuiltInAction::restoreDefault); }));
}

// The id's prefix decides the wording: a group named Work with 3 arrangements in front reads Group
// "Work" (3)  (front), while an app shows its bare name. `front` also adds the save row, and
// `here` is just handed on to each arrangement's own menu.
MenuRow scopeItem(const std::string& id, const std::string& name,
                  const std::vector<Arrangement>& arrangements, bool front, bool here) {
    std::string title = id.starts_with(groupPrefix) ? "Group " + quoted(name) : name;
    title += " (" + std::to_string(arrangements.size()) + ")";
    if (front) title += "  (front)";
    std::vector<MenuRow> rows;
    for (const Arrangement& a : byName(arrangements)) {
        // The arrangement is captured by value because this function runs when the submenu opens,
        // after the sorted temporary list has been destroyed.
        rows.push_back(
            MenuRow::submenu(a.name + (ArrangementEdits::isDefault(a) ? "  (default)" : ""),
                             [a, here] { return arrangementMenu(a, here); }));
    }
    if (front) {
        if (!rows.empty()) rows.push_back(MenuRow::separator());
        rows.push_back(ActionItem("Save Arrangement…", std::nullopt, false,
                                  [] { ArrangementActions::saveNew(); }));
    }
    return MenuRow::submenu(std::move(title), std::move(rows));
}

std::vector<MenuRow> scopeItems(const std::vector<Arrangement>& arrangements, bool here) {
    const auto groups = groupedBy(arrangements, &Arrangement::bundleId, &Arrangement::appName);
    std::vector<MenuRow> rows;
    for (const auto& group : groups) {
        rows.push_back(
            scopeItem(group.front().bundleId, group.front().appName, group, false, here));
    }
    return rows;
}

// `here` says whether the arrangement belongs to the current displays. When it is false,
// restoring, updating, the default mark and the hotkey are left out, and what remains is renaming,
// deleting and the info line.
std::vector<MenuRow> arrangementMenu(const Arrangement& a, bool here) {
    std::vector<MenuRow> rows;
    if (here) {
        rows.push_back(ActionItem("Restore", ArrangementEdits::bindingKey(a), false,
                                  [a] { ArrangementActions::restore(a); }));
        rows.push_back(ActionItem("Update with Current Windows", std::nullopt, false,
                                  [a] { ArrangementActions::update(a); }));
        const bool group = a.bundleId.starts_with(groupPrefix);
        // The check mark shows the state at building time, while the action toggles whatever holds
        // when it runs.
        rows.push_back(ActionItem(
            group ? "Default for This Group and Displays" : "Default for This App and Displays",
            std::nullopt, ArrangementEdits::isDefault(a), runner("Set Default", [a] {
                return std::optional(ArrangementEdits::toggleDefault(a));
            })));
        rows.push_back(ActionItem("Set Hotkey…", std::nullopt, false,
                                  [a] { ArrangementEdits::setHotkey(a); }));
    }
    rows.push_back(ActionItem("Rename…", std::nullopt, false,
                              runner("Rename", [a] { return ArrangementEdits::rename(a); })));
    rows.push_back(MenuRow::separator());
    rows.push_back(
        ActionItem("Delete…", std::nullopt, false, [a] { ArrangementEdits::remove(a); }));
    rows.push_back(MenuRow::info(std::to_string(a.windows.size()) + " windows, saved " +
                                 MenuText::dateTime(a.updated)));
    return rows;
}

// The number counts arrangements, not display sets: 5 arrangements over 2 sets give "Other
// Displays (5)" with two submenus. Passing false on keeps the rows for the current displays out of
// their menus.
MenuRow otherDisplays(const std::vector<Arrangement>& arrangements) {
    const auto sets = groupedBy(arrangements, &Arrangement::displayKey, &Arrangement::displayLabel);
    std::vector<MenuRow> rows;
    for (const auto& set : sets)
        rows.push_back(MenuRow::submenu(set.front().displayLabel, scopeItems(set, false)));
    return MenuRow::submenu("Other Displays (" + std::to_string(arrangements.size()) + ")",
                            std::move(rows));
}

void groups(std::vector<MenuRow>& menu) {
    const auto app = frontApp();
    // Without a bundle id there is nothing to look up in the groups or to add to one, so the whole
    // submenu is left out, as it is when the settings failed to load.
    if (!app || !app->bundleId) return;
    const auto* settings = std::get_if<Settings>(&SettingsStore::current());
    if (!settings) return;
    const std::string bundleId = *app->bundleId;
    const std::string appName = app->localizedName.value_or(bundleId);
    std::optional<std::string> own;
    // The search stops at the first group that lists the app, and that one supplies the title and
    // the remove row.
    for (const auto& [name, members] : settings->groups) {
        if (std::find(members.begin(), members.end(), bundleId) != members.end()) {
            own = name;
            break;
        }
    }
    std::vector<MenuRow> rows;
    for (const auto& entry : settings->groups) {
        const std::string& group = entry.first;
        // Comparing a string with an empty optional gives false, so an app in no group is offered
        // all of them.
        if (group == own) continue;
        rows.push_back(ActionItem(
            "Add " + appName + " to " + quoted(group), std::nullopt, false,
            [bundleId, group, appName] { GroupEdits::runAdd(bundleId, group, appName); }));
    }
    rows.push_back(ActionItem("New Group with " + appName + "…", std::nullopt, false,
                              [app] { GroupEdits::create(app); }));
    if (own) {
        rows.push_back(MenuRow::separator());
        rows.push_back(
            ActionItem("Remove " + appName + " from " + quoted(*own), std::nullopt, false,
                       [bundleId, group = *own] { GroupEdits::runRemove(bundleId, group); }));
    }
    rows.push_back(MenuRow::separator());
    rows.push_back(ActionItem("Act on Whole App Group", std::nullopt, settings->actOnGroup,
                              [] { GroupEdits::toggleActOnGroup(); }));
    menu.push_back(MenuRow::submenu(own ? "App Group: " + *own : "App Group", std::move(rows)));
}

void settings(std::vector<MenuRow>& menu) {
    // An empty title is how item() reports that no site is configured; pushing the row anyway
    // would show a blank line.
    if (MenuRow links = BrackwenLinks::item(); !links.title.empty()) menu.push_back(links);
    menu.push_back(ActionItem("Check for Updates…", std::nullopt, false,
                              [] { Updater::shared().checkForUpdates(); }));
    menu.push_back(
        ActionItem("Settings…", std::nullopt, false, [] { URLTrigger::openSettings(); }));
    menu.push_back(ActionItem("Quit Gridmoor", std::nullopt, false, [] {
        // Read when the row is chosen, so setQuit() may come after the menu was built; until it
        // has been called, choosing the row does nothing.
        if (quitAction) quitAction();
    }));
}

}  // namespace MenuSections

namespace MenuText {

// QDateTime takes whole milliseconds since the Unix epoch, so finer parts are dropped before the
// change to local time. The default locale picks the form, such as 14:05 or 2:05 PM.
std::string time(Clock::WallTime at) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch());
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms.count()).toLocalTime();
    return QLocale().toString(local.time(), QLocale::ShortFormat).toStdString();
}

std::string dateTime(Clock::WallTime at) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch());
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms.count()).toLocalTime();
    // Date and time are formatted separately and joined with one space, which keeps the time part
    // identical to what time() gives for the same moment.
    return (QLocale().toString(local.date(), QLocale::ShortFormat) + " " +
            QLocale().toString(local.time(), QLocale::ShortFormat))
        .toStdString();
}

}  // namespace MenuText
}  // namespace gridmoor
