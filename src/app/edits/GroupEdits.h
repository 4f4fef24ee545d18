// Edits of App Groups: the name rules, membership, renaming and deleting with everything filed
// under the group's id.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/base/Report.h"
#include "platform/WindowSystem.h"

namespace gridmoor::GroupEdits {

using Groups = std::map<std::string, std::vector<std::string>>;

// The runner names these edits report under.
inline constexpr const char* groupAction = "App Group";
inline constexpr const char* renameAction = "Rename Group";

// The message of the first name rule `name` breaks, or nothing. Only a new group's name must not
// exist in `groups` already.
std::optional<std::string> problem(const std::optional<std::string>& name, bool isNew,
                                   const Groups& groups);
// `text` without the spaces, tabs and other space characters at its ends; line breaks stay.
std::string trimmed(const std::string& text);

// Asks for a new group's name, then runs "App Group" adding `app` to it.
void create(const std::optional<RunningApp>& app);
// Makes the application a member of `group` only, creating the group when needed; the body of
// "App Group". Throws ActionError or a file error.
Report add(const std::optional<std::string>& bundleId, const std::string& group,
           const std::optional<std::string>& appName);
// Takes the application out of `group`, which stays even when empty; the body of "App Group".
Report remove(const std::string& bundleId, const std::string& group);
// `add` and `remove` run as "App Group".
void runAdd(const std::optional<std::string>& bundleId, const std::string& group,
            const std::optional<std::string>& appName);
void runRemove(const std::string& bundleId, const std::string& group);

// Asks for the group's new name, then runs "Rename Group".
void rename(const std::string& name);
// Renames the group and carries its arrangements, default keys and arrangement hotkeys over to
// the new group id, then registers the hotkeys afresh. Throws; a refused settings write puts the
// arrangements back as they were.
void renameNow(const std::string& oldName, const std::string& newName);
// Deletes the group with its arrangements on every display set, its default keys and its
// arrangement hotkeys, then registers the hotkeys afresh. Throws, like renameNow.
void deleteNow(const std::string& name);

// Switches whether actions take in the front application's whole group; a failure is posted as
// "Settings failed".
void toggleActOnGroup();

}  // namespace gridmoor::GroupEdits
