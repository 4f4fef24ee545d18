// The update framework configured for Gridmoor: its feed on the maker's site, its release key,
// its own executable, and the delegate's effects on the menu's state.
#include "app/updates/Updater.h"

#include <QCoreApplication>

#include "app/base/BuildInfo.h"
#include "app/base/Preferences.h"
#include "platform/Platform.h"

namespace gridmoor {

// Builds the update controller from build information and preferences, and passes itself as the
// delegate whose callbacks keep the state the menu reads. Until start has made a controller,
// checks and setting changes do nothing and automatic checks read as off. A relaunch is only
// recorded as a flag before the application is asked to quit.
Updater& Updater::shared() {
    // Never deleted, so the pointer captured by the relaunch callback stays valid until the
    // process ends.
    static Updater* updater = new Updater;
    return *updater;
}

void Updater::start(const std::function<void(update::UpdateConfig&)>& adjust,
                    std::unique_ptr<update::UpdateUi> ui) {
    update::UpdateConfig config;
    config.appName = QStringLiteral("Gridmoor");
    config.runningVersion = QString::fromStdString(BuildInfo::version());
    const QString site = QString::fromStdString(Preferences::site());
    if (!site.isEmpty()) {
        config.feedUrl = QUrl(site + QStringLiteral("/updates/gridmoor.json"));
        config.releasePage = QUrl(site);
    } else if (const auto problem = Preferences::siteProblem()) {
        // With no site there is no feed address, and the reason is filled in only if the
        // preferences report a problem.
        config.noSourceReason = QString::fromStdString(*problem + ".");
    }
    config.publicKey = BuildInfo::releasePublicKey();
    config.installTarget = QCoreApplication::applicationFilePath();
    // Beside the other preferences.
    config.settingsFile = QString::fromStdString(Preferences::file());
    config.relaunch = [this] {
        relaunch_ = true;
        QCoreApplication::quit();
    };
    // Runs after every field is set, so it can override any of them.
    if (adjust) adjust(config);
    // Destroys the old controller first; the assignment alone would build the new one while the
    // old still existed.
    controller.reset();
    controller =
        std::make_unique<update::UpdateController>(std::move(config), *this, std::move(ui));
}

void Updater::checkForUpdates() {
    if (controller) controller->checkForUpdates();
}

bool Updater::automaticChecks() const {
    return controller && controller->automaticallyChecksForUpdates();
}

void Updater::setAutomaticChecks(bool on) {
    if (controller) controller->setAutomaticallyChecksForUpdates(on);
}

void Updater::reset() {
    controller.reset();
    available.reset();
    lastError.reset();
    relaunch_ = false;
}

void Updater::willHandleShowingUpdate(bool frameworkShows, const QString& version) {
    if (!frameworkShows) available = version.toStdString();
}

void Updater::didAbortWithError(const update::UpdateError& error) {
    // Finding no update arrives as an error too, but it means the check worked, so an earlier
    // failure is cleared.
    if (error.code == update::UpdateError::noUpdateFound) {
        lastError.reset();
        return;
    }
    lastError = error.description.toStdString();
    Platform::ws().log("Gridmoor: update check failed: " + *lastError);
}

}  // namespace gridmoor
