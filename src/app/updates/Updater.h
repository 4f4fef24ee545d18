// Between the update framework and the rest of Gridmoor: the quiet reminder of an update found in
// the background, and the last failed check for the status menu.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "update/UpdateController.h"
#include "update/UpdateDelegate.h"

namespace gridmoor {

class Updater final : public update::UpdateDelegate {
  public:
    static Updater& shared();

    // The version of an update a scheduled check found while Gridmoor was not in focus, until
    // the user attends to it; the menu shows its "Update Available" row while set.
    std::optional<std::string> available;
    // The description of the last failed check; the menu shows it as a problem line.
    std::optional<std::string> lastError;
    // Made at start-up; none before.
    std::unique_ptr<update::UpdateController> controller;

    // Makes the controller, started at once. `adjust` changes the configuration first (tests
    // give their own windows, key, executable and focus).
    void start(const std::function<void(update::UpdateConfig&)>& adjust = {},
               std::unique_ptr<update::UpdateUi> ui = nullptr);
    // A user-initiated check; nothing before start-up.
    void checkForUpdates();
    // The update framework's automatic-check setting; off and unchangeable before start-up.
    bool automaticChecks() const;
    void setAutomaticChecks(bool on);
    // True once the user chose to relaunch into an installed update; the program then starts
    // the new executable after it has shut down.
    bool relaunchRequested() const { return relaunch_; }
    // Back to before start-up.
    void reset();

    bool supportsGentleReminders() override { return true; }
    bool shouldShowScheduledUpdate(bool immediateFocus) override { return immediateFocus; }
    void willHandleShowingUpdate(bool frameworkShows, const QString& version) override;
    void userDidAttend() override { available.reset(); }
    void willEndHandling() override { available.reset(); }
    void didNotFindUpdate() override { lastError.reset(); }
    void didAbortWithError(const update::UpdateError& error) override;

  private:
    bool relaunch_ = false;
};

}  // namespace gridmoor
