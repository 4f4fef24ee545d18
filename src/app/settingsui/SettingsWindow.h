// The settings window: the General, Hotkeys and App Groups tabs over the shared settings model.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

class QFormLayout;
class QLabel;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;

namespace gridmoor {

class SettingsWindow final : public QWidget {
  public:
    // Reloads the model, makes the window on first use, and brings it to the front with focus.
    static void present();
    // The window once made; nothing before the first `present`.
    static SettingsWindow* existing();

    SettingsWindow();

  protected:
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refresh();
    void refreshHeader();
    QWidget* generalTab();
    void fillHotkeys();
    void fillGroups();

    QWidget* menuButton_ = nullptr;
    QFormLayout* access_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QLabel* errorText_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QLabel* saveError_ = nullptr;
    QVBoxLayout* hotkeys_ = nullptr;
    QVBoxLayout* groups_ = nullptr;
    std::vector<std::function<void()>> updaters_;
    QString newGroupName_;
};

}  // namespace gridmoor
