// The one seam through which the update controller's windows reach the user.
#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace gridmoor::update {

struct UpdateOffer {
    QString appName;
    QString version;
    QString currentVersion;
    QString notes;
};

enum class UpdateChoice { install, remindLater, skip };

// Every window opens in front of other applications' windows and does not block: answers come
// back through the callbacks, at most once each, on the main thread.
class UpdateUi {
  public:
    virtual ~UpdateUi() = default;
    // The update found, with "Install Update", "Remind Me Later" and "Skip This Version".
    // Closing the window counts as "Remind Me Later".
    virtual void showUpdate(const UpdateOffer& offer, std::function<void(UpdateChoice)> answer) = 0;
    // The download's progress, opening the window on the first call; `total` is the expected
    // size. "Cancel" calls `cancel`.
    virtual void showProgress(const QString& title, qint64 received, qint64 total,
                              std::function<void()> cancel) = 0;
    virtual void closeProgress() = 0;
    // A user-initiated check found nothing newer.
    virtual void showUpToDate(const QString& appName, const QString& currentVersion) = 0;
    // A user-initiated check or an installation failed.
    virtual void showError(const QString& message) = 0;
    // A message that only needs reading, such as how to install by hand.
    virtual void showInfo(const QString& title, const QString& message) = 0;
    // The new version is in place; `answer(true)` when the user chose to relaunch now.
    virtual void showInstalled(const QString& title, std::function<void(bool)> answer) = 0;
    // Brings the open window, if any, back to the front.
    virtual void raise() = 0;
};

// The windows as Qt widgets; needs a QApplication.
std::unique_ptr<UpdateUi> makeQtUpdateUi();

}  // namespace gridmoor::update
