// The standard update controller: scheduled and user-initiated checks of a signed feed, its own
// windows, and the download, check and replacement of the executable.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "platform/Clock.h"
#include "update/Feed.h"
#include "update/UpdateDelegate.h"
#include "update/UpdateSettings.h"
#include "update/UpdateUi.h"

class QTemporaryFile;

namespace gridmoor::net {
class Download;
}

namespace gridmoor::update {

struct UpdateConfig {
    // Named in every window and message.
    QString appName;
    QString runningVersion;
    // The feed; empty when this copy has no update source, and then nothing is ever fetched.
    QUrl feedUrl;
    // Why there is no feed, when the host refused one; a check the user asked for shows it in
    // place of "no update source is configured".
    QString noSourceReason;
    // The feed's detached signature; the feed's address followed by ".sig" when empty.
    QUrl signatureUrl;
    // The raw 32-byte Ed25519 key that signs the feed and the releases.
    QByteArray publicKey;
    // The executable an update replaces.
    QString installTarget;
    // The package manager's file lists, to tell a packaged copy from the user's own.
    QString packageLists = QStringLiteral("/var/lib/dpkg/info");
    // Opened for a copy that cannot update itself when the release names no page of its own.
    QUrl releasePage;
    // Where the controller keeps its preferences (an INI file) and under which group.
    QString settingsFile;
    QString settingsGroup = QStringLiteral("updates");
    // The first scheduled check waits this long after start, so start-up stays quick.
    double firstCheckDelay = 60;
    // Whether one of the application's own windows is active; by default Qt's active window.
    std::function<bool()> immediateFocus;
    // Starts the new version in place of this process; without it no relaunch is offered.
    std::function<void()> relaunch;
};

class UpdateController {
  public:
    // `ui` draws the windows; the Qt widgets when null. With `startNow`, `start` runs at once.
    UpdateController(UpdateConfig config, UpdateDelegate& delegate,
                     std::unique_ptr<UpdateUi> ui = nullptr, bool startNow = true);
    ~UpdateController();
    UpdateController(const UpdateController&) = delete;
    UpdateController& operator=(const UpdateController&) = delete;

    // Removes the old executable an update left behind and arms the scheduled checks.
    void start();
    // A check the user asked for: it shows every outcome in a window and offers an update even
    // when the user skipped its version before.
    void checkForUpdates();
    bool automaticallyChecksForUpdates() const;
    // Arms or stops the scheduled checks at once.
    void setAutomaticallyChecksForUpdates(bool on);
    double updateCheckInterval() const;
    void setUpdateCheckInterval(double seconds);
    // A check, an offer or an installation is under way.
    bool sessionInProgress() const { return busy_; }
    const UpdateConfig& config() const { return config_; }

  private:
    void schedule(double wait);
    void scheduledCheck();
    void check(bool userInitiated);
    void feedArrived(const QByteArray& feed);
    void found(const Release& release);
    void present(const Release& release);
    void chose(const Release& release, UpdateChoice choice);
    void install(const Release& release);
    void downloaded(const Release& release, bool cancelled, const QString& error);
    void fail(const UpdateError& error);
    void end();
    QString title(const Release& release) const;
    std::function<void()> guarded(std::function<void()> fn) const;

    UpdateConfig config_;
    UpdateDelegate& delegate_;
    std::unique_ptr<UpdateUi> ui_;
    UpdateSettings settings_;
    bool started_ = false;
    bool busy_ = false;
    bool userInitiated_ = false;
    // An update was offered in this session, so its end is announced.
    bool handling_ = false;
    Clock::TimerId timer_ = 0;
    // The executable being replaced, links resolved.
    QString target_;
    std::unique_ptr<QTemporaryFile> file_;
    std::shared_ptr<net::Download> download_;
    // Callbacks from the network and the windows hold this weakly and do nothing once the
    // controller is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace gridmoor::update
