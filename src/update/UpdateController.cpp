// The controller's checks, offers and installation as one session at a time.
#include "update/UpdateController.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <chrono>

#include "net/Download.h"
#include "net/Http.h"
#include "platform/Platform.h"
#include "update/Installer.h"

namespace gridmoor::update {
namespace {

// Takes an update from check to replaced executable as a chain of callbacks, one session at a
// time. A timer or the user enters through check, which fetches the feed; feedArrived fetches its
// signature and picks a release, found decides who shows it, and the user's choice leads through
// install to downloaded. busy_ holds the session open until end runs, or until feedArrived finds
// nothing newer or found leaves the reminder to the host. handling_ turns true once an offer is
// shown, which changes how failures and the end are reported. Callbacks test a weak copy of alive_
// before touching the controller.
double wallSeconds() {
    const auto since = Platform::clock().now().time_since_epoch();
    // Fractional seconds, the unit of the stored interval and of timer waits, so start can add and
    // subtract them directly.
    return std::chrono::duration<double>(since).count();
}

bool qtFocus() {
    // With a plain QCoreApplication, or no application object at all, the cast gives null and the
    // answer is false without asking the widgets library.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
           QApplication::activeWindow() != nullptr;
}

net::HttpRequest get(const QUrl& url, qint64 maxBytes) {
    net::HttpRequest request;
    request.url = url;
    request.timeoutSeconds = 30;
    request.maxBodyBytes = maxBytes;
    return request;
}

// The one description of a failed exchange, from below HTTP or from the server.
std::optional<UpdateError> failure(const net::HttpReply& reply) {
    // Transport errors come first, because a status means something only once an exchange has
    // completed.
    if (!reply.ok()) {
        return UpdateError{
            UpdateError::network,
            QStringLiteral("The update server could not be reached: ") + reply.transportError};
    }
    // Anything but 200 counts as a failure, even another success code such as 204, since the
    // callers need a body to read.
    if (reply.status != 200) {
        return UpdateError{UpdateError::network,
                           QStringLiteral("The update server answered %1.").arg(reply.status)};
    }
    return std::nullopt;
}

}  // namespace

// settings_ is built from config_, not from the parameter, which has already been moved from. That
// relies on config_ being declared before settings_ in the class.
UpdateController::UpdateController(UpdateConfig config, UpdateDelegate& delegate,
                                   std::unique_ptr<UpdateUi> ui, bool startNow)
    : config_(std::move(config)),
      delegate_(delegate),
      ui_(ui ? std::move(ui) : makeQtUpdateUi()),
      settings_(config_.settingsFile, config_.settingsGroup) {
    // The suffix goes on the end of the whole address, after any query. With neither address set,
    // both stay empty and check stops before fetching.
    if (config_.signatureUrl.isEmpty() && !config_.feedUrl.isEmpty())
        config_.signatureUrl = QUrl(config_.feedUrl.toString() + QStringLiteral(".sig"));
    if (!config_.immediateFocus) config_.immediateFocus = qtFocus;
    if (startNow) start();
}

// alive_ is the last member declared and so the first destroyed: by the time the download, file
// and windows are torn down, late callbacks find their weak pointer expired.
UpdateController::~UpdateController() {
    Platform::clock().cancel(timer_);
    if (download_) download_->cancel();
}

// For callbacks without arguments, here the timer's. Those that take arguments make the same test
// themselves.
std::function<void()> UpdateController::guarded(std::function<void()> fn) const {
    return [life = std::weak_ptr<int>(alive_), fn = std::move(fn)] {
        if (!life.expired()) fn();
    };
}

void UpdateController::start() {
    // A second call does nothing, so a host may call this even when the constructor already did.
    if (started_) return;
    started_ = true;
    // This process is the new version, so the old one is no longer needed to go back to.
    if (!config_.installTarget.isEmpty()) Installer::removeOld(config_.installTarget);
    if (settings_.automaticChecks() && !config_.feedUrl.isEmpty()) {
        double wait = config_.firstCheckDelay;
        // The wait continues across restarts. With a day's interval, a 60-second first delay and a
        // check an hour ago, it is max(60, 86400 - 3600) = 82800 seconds; after two days away the
        // remainder is negative and the 60 seconds apply.
        if (const auto last = settings_.lastCheck())
            wait = std::max(wait, *last + settings_.checkInterval() - wallSeconds());
        schedule(wait);
    }
}

void UpdateController::schedule(double wait) {
    // Replacing the earlier timer keeps at most one armed, however often the settings change.
    Platform::clock().cancel(timer_);
    timer_ = Platform::clock().after(wait, guarded([this] { scheduledCheck(); }));
}

void UpdateController::scheduledCheck() {
    // The timer has fired. Zero means "not armed" to setUpdateCheckInterval, which must hold if
    // the next line returns.
    timer_ = 0;
    if (!settings_.automaticChecks() || config_.feedUrl.isEmpty()) return;
    // Armed before the check, so the rhythm goes on however the check ends, even when it is
    // dropped because a session is open.
    schedule(settings_.checkInterval());
    check(false);
}

bool UpdateController::automaticallyChecksForUpdates() const {
    return settings_.automaticChecks();
}

void UpdateController::setAutomaticallyChecksForUpdates(bool on) {
    settings_.setAutomaticChecks(on);
    Platform::clock().cancel(timer_);
    timer_ = 0;
    // Switching on waits a full interval rather than checking at once. Before start, the
    // preference is just stored, and start arms the timer from it.
    if (on && started_ && !config_.feedUrl.isEmpty()) schedule(settings_.checkInterval());
}

double UpdateController::updateCheckInterval() const {
    return settings_.checkInterval();
}

void UpdateController::setUpdateCheckInterval(double seconds) {
    settings_.setCheckInterval(seconds);
    // Reads the interval back instead of using the argument, so the one-hour minimum applies. The
    // new wait counts from now, not from the last check.
    if (timer_ != 0) schedule(settings_.checkInterval());
}

void UpdateController::checkForUpdates() {
    check(true);
}

void UpdateController::check(bool userInitiated) {
    if (busy_) {
        // One session at a time: a scheduled check under way becomes the user's, so its outcome
        // is shown, and an open window comes forward.
        if (userInitiated) {
            userInitiated_ = true;
            ui_->raise();
        }
        return;
    }
    // Handled before busy_ is set: no session opens, so there is none to end.
    if (config_.feedUrl.isEmpty()) {
        if (!userInitiated) return;
        const UpdateError error{
            UpdateError::noSource,
            config_.noSourceReason.isEmpty()
                ? QStringLiteral("No update source is configured for this copy of %1.")
                      .arg(config_.appName)
                : config_.noSourceReason};
        ui_->showError(error.description);
        delegate_.didAbortWithError(error);
        return;
    }
    busy_ = true;
    userInitiated_ = userInitiated;
    handling_ = false;
    // The callback needs its own weak pointer, since reaching alive_ through this would read a
    // destroyed controller.
    std::weak_ptr<int> life = alive_;
    net::send(get(config_.feedUrl, maxFeedBytes), [this, life](net::HttpReply reply) {
        if (life.expired()) return;
        if (const auto error = failure(reply)) return fail(*error);
        feedArrived(reply.body);
    });
}

void UpdateController::feedArrived(const QByteArray& feed) {
    std::weak_ptr<int> life = alive_;
    // The feed is captured by value, because the reply it came in is gone when the signature
    // arrives.
    net::send(get(config_.signatureUrl, 4096), [this, life, feed](net::HttpReply reply) {
        if (life.expired()) return;
        if (const auto error = failure(reply)) return fail(*error);
        auto read = readFeed(feed, reply.body, config_.publicKey);
        if (const auto* error = std::get_if<UpdateError>(&read)) return fail(*error);
        // Written once the feed has been accepted, for both kinds of check. A failed check leaves
        // the old time, so the next start does not count it.
        settings_.setLastCheck(wallSeconds());
        const auto releases = std::get<std::vector<Release>>(std::move(read));
        // Read now rather than when the check began: if the user asked while a scheduled check was
        // running, a skipped version is offered after all.
        const auto skipped = userInitiated_ ? std::nullopt : settings_.skippedVersion();
        if (const auto release = newest(releases, config_.runningVersion, skipped))
            return found(*release);
        if (userInitiated_) ui_->showUpToDate(config_.appName, config_.runningVersion);
        // Cleared before the delegate is told, so the host can begin another check from inside
        // these calls. No offer was made, so there is no handling to end.
        busy_ = false;
        delegate_.didNotFindUpdate();
        delegate_.didAbortWithError(
            {UpdateError::noUpdateFound, QStringLiteral("%1 %2 is the newest version.")
                                             .arg(config_.appName, config_.runningVersion)});
    });
}

void UpdateController::found(const Release& release) {
    bool shows = true;
    // The host is asked only for scheduled checks and only if it can remind by itself; in other
    // cases the window opens.
    if (!userInitiated_ && delegate_.supportsGentleReminders())
        shows = delegate_.shouldShowScheduledUpdate(config_.immediateFocus());
    delegate_.willHandleShowingUpdate(shows, release.version);
    if (shows) {
        present(release);
    } else {
        // The host reminds the user; a user-initiated check shows the update again.
        busy_ = false;
    }
}

void UpdateController::present(const Release& release) {
    // Set before the window opens: from here on failures are shown even in a scheduled session,
    // and end tells the delegate.
    handling_ = true;
    UpdateOffer offer;
    offer.appName = config_.appName;
    offer.version = release.version;
    offer.currentVersion = config_.runningVersion;
    offer.notes = release.notes;
    // Before the window, which may be answered at once.
    delegate_.userDidAttend();
    // The release is copied into the callback, since the list it came from is gone by the time the
    // user answers.
    ui_->showUpdate(offer, [this, life = std::weak_ptr<int>(alive_), release](UpdateChoice choice) {
        if (!life.expired()) chose(release, choice);
    });
}

void UpdateController::chose(const Release& release, UpdateChoice choice) {
    switch (choice) {
        case UpdateChoice::remindLater:
            // Nothing is stored, so the next scheduled check can offer the same version again.
            return end();
        case UpdateChoice::skip:
            settings_.setSkippedVersion(release.version);
            return end();
        case UpdateChoice::install:
            return install(release);
    }
}

QString UpdateController::title(const Release& release) const {
    return config_.appName + QLatin1Char(' ') + release.version;
}

void UpdateController::install(const Release& release) {
    const Installer::Place place = Installer::judge(config_.installTarget, config_.packageLists);
    if (!place.replaceable) {
        // Never asks for more rights: whoever installed it updates it.
        const QUrl page = release.page.isEmpty() ? config_.releasePage : release.page;
        // The message mentions the browser only if the page was really opened.
        const bool opened =
            !page.isEmpty() && Platform::ws().openURL(page.toString().toStdString());
        QString message =
            QStringLiteral(
                "This copy of %1 cannot replace itself: %2. Update it with the package "
                "manager that installed it (such as apt, dnf or pacman)")
                .arg(config_.appName, place.why);
        message += opened ? QStringLiteral(
                                ", or by hand from the release page that has opened "
                                "in your browser.")
                          : QStringLiteral(".");
        ui_->showInfo(title(release) + QStringLiteral(" is available"), message);
        return end();
    }

    // The file itself, not a link to it, is what gets replaced.
    target_ = QFileInfo(config_.installTarget).canonicalFilePath();
    const QFileInfo target(target_);
    // Placed beside the target so that the final rename stays within one file system. For a target
    // named tool the file is .tool.update- plus six generated characters.
    file_ = std::make_unique<QTemporaryFile>(target.absolutePath() + QStringLiteral("/.") +
                                             target.fileName() + QStringLiteral(".update-XXXXXX"));
    if (!file_->open()) {
        return fail({UpdateError::install,
                     QStringLiteral("The update could not be downloaded: %1 cannot be written.")
                         .arg(target.absolutePath())});
    }
    std::weak_ptr<int> life = alive_;
    const QString heading = QStringLiteral("Downloading ") + title(release);
    auto cancel = [this, life] {
        // Once the download has finished, download_ is null and a late click on Cancel does
        // nothing.
        if (!life.expired() && download_) download_->cancel();
    };
    net::DownloadRequest request;
    request.url = release.url;
    // The size stated in the release both limits the download and serves as the progress total.
    request.maxBytes = release.size;
    download_ = net::download(
        request, *file_,
        [this, life, heading, total = release.size, cancel](qint64 received, qint64) {
            if (!life.expired()) ui_->showProgress(heading, received, total, cancel);
        },
        [this, life, release](net::DownloadResult result) {
            if (life.expired()) return;
            download_.reset();
            downloaded(release, result.cancelled, result.error);
        });
    ui_->showProgress(heading, 0, release.size, cancel);
}

void UpdateController::downloaded(const Release& release, bool cancelled, const QString& error) {
    ui_->closeProgress();
    if (cancelled) {
        // Destroying the temporary file object also deletes the file from disk.
        file_.reset();
        return end();
    }
    if (!error.isEmpty()) {
        file_.reset();
        return fail({UpdateError::download,
                     QStringLiteral("The update could not be downloaded: ") + error});
    }
    // verify and replace open the file by its path, so bytes still buffered here must be written
    // out first.
    file_->flush();
    const QString path = file_->fileName();
    // Must precede replace, which overwrites the working executable. Both return an error, or
    // nothing on success.
    if (auto refused = Installer::verify(path, release, config_.publicKey)) {
        file_.reset();
        return fail(*refused);
    }
    if (auto failed = Installer::replace(path, target_)) {
        file_.reset();
        return fail(*failed);
    }
    // Renamed into place: nothing is left under the temporary name to remove.
    file_->setAutoRemove(false);
    file_.reset();
    if (config_.relaunch) {
        ui_->showInstalled(
            title(release) + QStringLiteral(" is installed"),
            [relaunch = config_.relaunch, life = std::weak_ptr<int>(alive_)](bool now) {
                if (now && !life.expired()) relaunch();
            });
    } else {
        ui_->showInfo(title(release) + QStringLiteral(" is installed"),
                      QStringLiteral("It starts the next time %1 starts.").arg(config_.appName));
    }
    // Does not wait for the relaunch answer: the session is over while that window may still be
    // open.
    end();
}

void UpdateController::fail(const UpdateError& error) {
    // Scheduled checks fail quietly; the delegate keeps the description.
    if (userInitiated_ || handling_) ui_->showError(error.description);
    delegate_.didAbortWithError(error);
    end();
}

void UpdateController::end() {
    // Remembered so that both flags are clear before the delegate is called, which lets the host
    // start a new check from there.
    const bool wasHandling = handling_;
    busy_ = false;
    handling_ = false;
    if (wasHandling) delegate_.willEndHandling();
}

}  // namespace gridmoor::update
