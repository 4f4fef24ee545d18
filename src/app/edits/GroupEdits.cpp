// App Group edits over the settings and the arrangement store.
#include "app/edits/GroupEdits.h"

#include <QString>
#include <algorithm>

#include "app/actions/LayoutActions.h"
#include "app/arrangements/ArrangementStore.h"
#include "app/base/ActionError.h"
#include "app/base/AppNames.h"
#include "app/hotkeys/HotKeyBindings.h"
#include "app/prompts/Prompt.h"
#include "app/settings/SettingsStore.h"
#include "app/targets/Scope.h"

namespace gridmoor::GroupEdits {
namespace {

std::string groupId(const std::string& name) {
    return std::string(groupPrefix) + name;
}

Groups groupsOrNone() {
    const auto* settings = std::get_if<Settings>(&SettingsStore::current());
    return settings ? settings->groups : Groups{};
}

// Moves every entry whose key begins with `from` to the same key beginning with `to` instead, or
// drops it when there is no `to`. A moved entry wins over one that already had its new key.
void rekey(std::map<std::string, std::string>& map, const std::string& from,
           const std::optional<std::string>& to) {
    std::vector<std::pair<std::string, std::string>> moved;
    for (auto it = map.begin(); it != map.end();) {
        if (it->first.starts_with(from)) {
            moved.emplace_back(it->first.substr(from.size()), it->second);
            it = map.erase(it);
        } else {
            ++it;
        }
    }
    if (!to) return;
    for (auto& [rest, value] : moved)
        map[*to + rest] = std::move(value);
}

// The arrangements file is written before the settings file; when the settings write is
// refused the old list goes back, so that a group's arrangements never end up filed under a
// group the settings do not have.
void writeBoth(const std::vector<Arrangement>& before, const std::vector<Arrangement>& after,
               const std::function<void(Settings&)>& change) {
    ArrangementStore::write(after);
    try {
        SettingsStore::update(change);
    } catch (...) {
        try {
            ArrangementStore::write(before);
        } catch (const std::exception&) {
            // The settings error is the one to report; the store keeps the new list.
        }
        throw;
    }
}

}  // namespace

std::string trimmed(const std::string& text) {
    const QString q = QString::fromStdString(text);
    const auto isBlank = [](QChar c) {
        return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
    };
    qsizetype first = 0;
    qsizetype last = q.size();
    while (first < last && isBlank(q[first]))
        ++first;
    while (last > first && isBlank(q[last - 1]))
        --last;
    return q.mid(first, last - first).toStdString();
}

std::optional<std::string> problem(const std::optional<std::string>& name, bool isNew,
                                   const Groups& groups) {
    if (!name || name->empty()) return "A group name is needed.";
    if (trimmed(*name) != *name) return "No spaces at the start or end.";
    if (name->find_first_of("/:") != std::string::npos) return "Group names cannot contain / or :";
    if (isNew && groups.contains(*name)) return "\"" + *name + "\" exists already.";
    return std::nullopt;
}

void create(const std::optional<RunningApp>& app) {
    const Groups groups = groupsOrNone();
    const auto answer = Prompt::ask("New App Group name", "", [&](const std::string& text) {
        return problem(trimmed(text), true, groups);
    });
    if (!answer) return;
    const std::string name = trimmed(*answer);
    runAdd(app ? app->bundleId : std::nullopt, name,
           app ? app->localizedName : std::optional<std::string>{});
}

Report add(const std::optional<std::string>& bundleId, const std::string& group,
           const std::optional<std::string>& appName) {
    if (!bundleId) throw ActionError::noFrontApp();
    if (const auto message = problem(group, false, {})) throw ActionError::invalid(*message);
    SettingsStore::update([&](Settings& settings) {
        for (auto& [name, members] : settings.groups)
            std::erase(members, *bundleId);
        settings.groups[group].push_back(*bundleId);
    });
    return Report::make(appName.value_or(*bundleId) + " is in group \"" + group + "\"");
}

Report remove(const std::string& bundleId, const std::string& group) {
    const Settings settings = SettingsStore::read();
    const auto found = settings.groups.find(group);
    if (found == settings.groups.end())
        throw ActionError::invalid("no App Group \"" + group + "\"");
    const std::string app = AppNames::name(bundleId);
    const auto& members = found->second;
    if (std::find(members.begin(), members.end(), bundleId) == members.end())
        throw ActionError::invalid(app + " is not in \"" + group + "\"");
    SettingsStore::update([&](Settings& changed) { std::erase(changed.groups[group], bundleId); });
    return Report::make("Removed " + app + " from \"" + group + "\"");
}

void runAdd(const std::optional<std::string>& bundleId, const std::string& group,
            const std::optional<std::string>& appName) {
    LayoutActions::run(groupAction, {},
                       [&] { return std::optional(add(bundleId, group, appName)); });
}

void runRemove(const std::string& bundleId, const std::string& group) {
    LayoutActions::run(groupAction, {}, [&] { return std::optional(remove(bundleId, group)); });
}

void rename(const std::string& name) {
    const Groups groups = groupsOrNone();
    const auto answer = Prompt::ask("Rename App Group \"" + name + "\"", name,
                                    [&](const std::string& text) -> std::optional<std::string> {
                                        const std::string newName = trimmed(text);
                                        // Keeping the name is no refusal; it simply changes
                                        // nothing.
                                        if (newName == name) return std::nullopt;
                                        return problem(newName, true, groups);
                                    });
    if (!answer) return;
    const std::string newName = trimmed(*answer);
    if (newName == name) return;
    LayoutActions::run(renameAction, {}, [&] {
        renameNow(name, newName);
        return std::optional(Report::make("Group \"" + name + "\" is now \"" + newName + "\""));
    });
}

void renameNow(const std::string& oldName, const std::string& newName) {
    const std::vector<Arrangement> before = ArrangementStore::list();
    // Checked before anything is written: a rename the settings cannot take must not move the
    // arrangements, and a taken or malformed name would merge two groups or break the group id.
    const Settings settings = SettingsStore::read();
    if (newName != oldName) {
        if (const auto message = problem(newName, true, settings.groups))
            throw ActionError::invalid(*message);
    }
    const std::string oldId = groupId(oldName);
    const std::string newId = groupId(newName);
    std::vector<Arrangement> after = before;
    for (Arrangement& a : after) {
        if (a.bundleId == oldId) {
            a.bundleId = newId;
            a.appName = newName;
        }
    }
    writeBoth(before, after, [&](Settings& changed) {
        if (const auto node = changed.groups.extract(oldName))
            changed.groups[newName] = std::move(node.mapped());
        // The separator is part of the match, so group "Developer" is not taken for "Dev".
        rekey(changed.defaults, oldId + "|", newId + "|");
        rekey(changed.hotkeys, "arrangement:" + oldId + ":", "arrangement:" + newId + ":");
    });
    HotKeyBindings::reload();
}

void deleteNow(const std::string& name) {
    const std::vector<Arrangement> before = ArrangementStore::list();
    // Checked first so that a group the settings cannot delete keeps its arrangements.
    SettingsStore::read();
    const std::string id = groupId(name);
    std::vector<Arrangement> after;
    std::copy_if(before.begin(), before.end(), std::back_inserter(after),
                 [&](const Arrangement& a) { return a.bundleId != id; });
    writeBoth(before, after, [&](Settings& changed) {
        changed.groups.erase(name);
        rekey(changed.defaults, id + "|", std::nullopt);
        rekey(changed.hotkeys, "arrangement:" + id + ":", std::nullopt);
    });
    HotKeyBindings::reload();
}

void toggleActOnGroup() {
    try {
        SettingsStore::update(
            [](Settings& settings) { settings.actOnGroup = !settings.actOnGroup; });
    } catch (const std::exception& error) {
        Report::fail("Settings", error);
    }
}

}  // namespace gridmoor::GroupEdits
