// Update windows answered from a script, recording what they showed; the controller's logic
// without widgets.
#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "update/UpdateUi.h"

namespace gridmoor::test {

class ScriptedUpdateUi final : public update::UpdateUi {
  public:
    // What the user shares between the test and the controller that owns the UI.
    struct Log {
        std::vector<update::UpdateOffer> offers;
        std::vector<QString> upToDate;
        std::vector<QString> errors;
        std::vector<std::pair<QString, QString>> infos;
        std::vector<QString> installed;
        // The progress shown, as received bytes, in order.
        std::vector<qint64> progress;
        int raised = 0;
        bool progressOpen = false;

        // The answer to each update window in turn; when none is left the window stays open and
        // `pending` holds its answer for the test to give.
        std::deque<update::UpdateChoice> choices;
        std::function<void(update::UpdateChoice)> pending;
        // Gives the answer a window waits for.
        void answer(update::UpdateChoice choice) {
            auto waiting = std::move(pending);
            pending = nullptr;
            waiting(choice);
        }
        // Cancels the download once its first bytes have arrived.
        bool cancelDownload = false;
        // The answer to "Relaunch" (true) or "Later".
        bool relaunch = false;

        // Every window the user would have seen, counted together.
        std::size_t windows() const {
            return offers.size() + upToDate.size() + errors.size() + infos.size() +
                   installed.size();
        }
    };

    explicit ScriptedUpdateUi(Log& log) : log_(log) {}

    void showUpdate(const update::UpdateOffer& offer,
                    std::function<void(update::UpdateChoice)> answer) override {
        log_.offers.push_back(offer);
        if (log_.choices.empty()) {
            log_.pending = std::move(answer);
            return;
        }
        const update::UpdateChoice choice = log_.choices.front();
        log_.choices.pop_front();
        answer(choice);
    }
    void showProgress(const QString&, qint64 received, qint64,
                      std::function<void()> cancel) override {
        log_.progressOpen = true;
        log_.progress.push_back(received);
        if (received > 0 && log_.cancelDownload) {
            log_.cancelDownload = false;
            cancel();
        }
    }
    void closeProgress() override { log_.progressOpen = false; }
    void showUpToDate(const QString& app, const QString& version) override {
        log_.upToDate.push_back(app + QLatin1Char(' ') + version);
    }
    void showError(const QString& message) override { log_.errors.push_back(message); }
    void showInfo(const QString& title, const QString& message) override {
        log_.infos.emplace_back(title, message);
    }
    void showInstalled(const QString& title, std::function<void(bool)> answer) override {
        log_.installed.push_back(title);
        answer(log_.relaunch);
    }
    void raise() override { ++log_.raised; }

  private:
    Log& log_;
};

}  // namespace gridmoor::test
