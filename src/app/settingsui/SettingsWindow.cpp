// The settings window's widgets: every control writes through the settings model at once.
#include "app/settingsui/SettingsWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <set>

#include "app/arrangements/ArrangementStore.h"
#include "app/base/AppNames.h"
#include "app/base/BuiltInActions.h"
#include "app/edits/ArrangementEdits.h"
#include "app/edits/GroupEdits.h"
#include "app/hotkeys/HotKeyBindings.h"
#include "app/hotkeys/KeyNames.h"
#include "app/menu/StatusMenu.h"
#include "app/menu/TrayMenu.h"
#include "app/settings/LoginItem.h"
#include "app/settingsui/AppChooser.h"
#include "app/settingsui/KeyRecording.h"
#include "app/settingsui/SettingsModel.h"
#include "app/updates/Updater.h"
#include "app/usage/UsageConsent.h"
#include "platform/Platform.h"
#include "widgets/Accessible.h"

namespace gridmoor {
namespace {

// Builds the one settings window and keeps its controls in step with the shared settings model. A
// control's change goes into `SettingsModel::edit`, the model calls its listeners, and `refresh`
// writes the model's values back into the controls. The General tab is built once and updated in
// place through `updaters_`, while the Hotkeys and App Groups tabs are emptied and built anew on
// each refresh. During a key recording the application-wide event filter hands key presses to
// `KeyRecording`, whose changes rebuild the Hotkeys tab alone. The pointer below stays null until
// `present` first runs and is never cleared here, so the window is reused after closing.
SettingsWindow* made = nullptr;

// The bytes are taken as UTF-8, so group and app names with accents survive the conversion.
QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// The colour goes into a style sheet, so it must be a name or value that Qt's style sheets accept.
// The label has no parent yet; the layout it is added to gives it one.
QLabel* colouredText(const QString& text, const char* colour) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1").arg(QLatin1String(colour)));
    return label;
}

// Deletes a layout's widgets and layouts later, so a button may empty the layout it sits in.
void clear(QLayout* layout) {
    // By count: a form layout warns when asked for an item it does not have.
    while (layout->count() > 0) {
        // Taking the item shortens the layout, which is what ends the loop, and leaves the item
        // for this function to delete.
        QLayoutItem* item = layout->takeAt(0);
        // Hidden at once because `deleteLater` waits for the event loop: until then the old widget
        // would still be drawn among the new ones.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // Widgets in a nested layout are children of the page, not of that layout, so deleting the
        // layout alone would leave them on screen. The recursion removes them first.
        if (QLayout* inner = item->layout()) {
            clear(inner);
            inner->deleteLater();
        }
        // Stretches hold neither a widget nor a layout, and this is the line that frees them.
        delete item;
    }
}

// A slider over a setting's whole allowed range (from the settings table) in steps of `step`,
// so that the ends are the range's own values and every value the shown format can tell apart
// is reachable.
struct SliderRow {
    // Serves as the row's label and also as the slider's object name.
    const char* title;
    // Says which setting the row reads and writes, and finds its range in the table.
    double Settings::*member;
    // In the setting's own unit. One divided by it should be a whole number, as with 0.5, 0.1 and
    // 0.01, because the slider counts in those fractions.
    double step;
    // A printf format that takes exactly one double.
    const char* format;
    // Applied to what is shown, never to what is stored: with 100 and "%.0f%%", a setting of 0.25
    // reads "25%".
    double scale;
};

// The match is by member pointer and the result is used without a test for "not found", so a
// setting given a slider must have an entry in the ranges table.
const SettingsRanges::Range& rangeOf(double Settings::*member) {
    const auto& ranges = SettingsRanges::all();
    return *std::find_if(ranges.begin(), ranges.end(),
                         [&](const SettingsRanges::Range& r) { return r.member == member; });
}

// Every tab scrolls vertically only, within the window's fixed width. The scroll area takes focus
// (the keys scroll it), and no label can be its buddy: it is named after its tab.
void addTab(QTabWidget* tabs, QWidget* page, const QString& title) {
    // A resizable page takes the width of the view, which lets its labels wrap; with the
    // horizontal bar off, anything wider would be cut.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(page);
    Accessible::name(scroll, title);
    tabs->addTab(scroll, title);
}

// An application joins one group only: it leaves any other first.
void addToGroup(const std::string& group, const std::string& bundleId) {
    // Leaving and joining happen in one edit, so they are saved together. The target group is
    // searched too, so adding a member again moves it to the end instead of listing it twice. With
    // A = [x, y] and B = [z], adding x to B gives A = [y] and B = [z, x].
    SettingsModel::shared().edit([&](Settings& s) {
        for (auto& entry : s.groups) {
            auto& list = entry.second;
            list.erase(std::remove(list.begin(), list.end(), bundleId), list.end());
        }
        s.groups[group].push_back(bundleId);
    });
}

QString shown(const SliderRow& slider, double value) {
    return QString::asprintf(slider.format, value * slider.scale);
}

}  // namespace

// The reload comes first so that a new window is built from current settings. A window that
// already exists is redrawn by the reload through its listener; a new one is not listening yet and
// fills itself in its constructor.
void SettingsWindow::present() {
    SettingsModel::shared().reload();
    if (!made) made = new SettingsWindow;
    // Asked of the desktop each time the window shows, not at each edit.
    made->refreshHeader();
    made->show();
    // Showing a window that is already visible does not bring it forward, so it is raised and
    // activated as well.
    made->raise();
    made->activateWindow();
}

// Still returns the window while it is closed, since closing only hides it.
SettingsWindow* SettingsWindow::existing() {
    return made;
}

// Everything `refresh` touches has to exist before the listeners are registered and the first
// refresh runs, so the tabs and labels are made first.
SettingsWindow::SettingsWindow() {
    setWindowTitle(QStringLiteral("Gridmoor Settings"));
    // Closing must not destroy the window: `made`, the model's listener and the recording's
    // listener all keep pointers to it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The customize hint drops the default buttons, leaving a title and a close button; the window
    // has a fixed size, so there is nothing to maximize.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    auto* outer = new QVBoxLayout(this);
    // Where no tray shows the icon, the menu is here, every row of it.
    auto* menuButton = new QPushButton(QStringLiteral("Gridmoor Menu"));
    menuButton->setObjectName(QStringLiteral("gridmoorMenu"));
    auto* menu = new QMenu(menuButton);
    // Filled as it opens, so the rows reflect the state at that moment and not the one at
    // construction.
    QObject::connect(menu, &QMenu::aboutToShow, menu,
                     [menu] { fillMenu(*menu, StatusMenu::rows()); });
    menuButton->setMenu(menu);
    menuButton_ = menuButton;
    auto* top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(menuButton);
    outer->addLayout(top);
    // Takes no row while window access is granted; `refreshHeader` adds the warning here when it
    // is missing.
    access_ = new QFormLayout;
    outer->addLayout(access_);
    stack_ = new QStackedWidget;
    outer->addWidget(stack_);

    // One of the stack's two pages, shown in place of the tabs while the settings file cannot be
    // read.
    errorText_ = colouredText({}, "red");
    errorText_->setFixedWidth(520);
    errorText_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    stack_->addWidget(errorText_);

    tabs_ = new QTabWidget;
    tabs_->setFixedSize(560, 520);
    addTab(tabs_, generalTab(), QStringLiteral("General"));
    auto* hotkeys = new QWidget;
    // Only the layout is kept as a member, because `fillHotkeys` replaces everything inside it.
    // The groups tab works the same way.
    hotkeys_ = new QVBoxLayout(hotkeys);
    addTab(tabs_, hotkeys, QStringLiteral("Hotkeys"));
    auto* groups = new QWidget;
    groups_ = new QVBoxLayout(groups);
    addTab(tabs_, groups, QStringLiteral("App Groups"));
    stack_->addWidget(tabs_);
    // Ties the window to its size hint, so it grows and shrinks by itself when the header row or
    // the menu button comes and goes.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    SettingsModel::shared().onChange([this] { refresh(); });
    // A recording that starts, ends or is refused alters only this tab, so the other controls are
    // left alone.
    KeyRecording::shared().onChange([this] { fillHotkeys(); });
    // Installed on the application, so it sees a key press before whichever widget has the focus.
    qApp->installEventFilter(this);
    // The model was loaded before this listener existed, so the first fill is done by hand.
    refresh();
    // Centred on the screen it opens on.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Runs once. Each control gets two halves: a signal handler that writes the user's change, and an
// entry in `updaters_` that shows the current value. The second half blocks signals, which keeps a
// refresh from turning into another edit.
QWidget* SettingsWindow::generalTab() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    const auto section = [&](const char* title) {
        auto* box = new QGroupBox(QString::fromUtf8(title));
        auto* form = new QFormLayout(box);
        column->addWidget(box);
        return form;
    };
    const auto slider = [this](QFormLayout* form, const SliderRow& slider) {
        const SettingsRanges::Range& range = rangeOf(slider.member);
        // Rounded, not truncated: the division can land just under a whole number, and truncation
        // would then lose the last step.
        const int steps = static_cast<int>(std::lround((range.hi - range.lo) / slider.step));
        // Dividing by a whole number gives the double nearest to the decimal, where multiplying by
        // the step may not: 3 / 10 is 0.3, but 3 * 0.1 is 0.30000000000000004.
        const double units = std::round(1.0 / slider.step);
        const double loUnits = std::round(range.lo * units);
        const double hi = range.hi;
        // Counted in whole steps, so 0.3 + 15 steps of 0.01 is 0.45, not 0.44999….
        const auto valueAt = [units, loUnits, steps, hi](int position) {
            return position == steps ? hi : (loUnits + position) / units;
        };
        // The inverse of `valueAt`, rounding to the nearest step. With a lower bound of 0.3 and
        // steps of 0.01, a stored 0.333 gives 33.3 - 30 = 3.3, so position 3.
        const auto positionOf = [units, loUnits](double v) {
            return static_cast<int>(std::lround(v * units - loUnits));
        };
        auto* line = new QHBoxLayout;
        // Heard as the row shows it ("6 pt"), not as its step count: the setting in force while
        // the slider stands where it puts it (it may lie between steps), else the step's value.
        QSlider* control = Accessible::slider([slider, valueAt, positionOf](int position) {
            const double held = SettingsModel::shared().s.*slider.member;
            const double v = position == positionOf(held) ? held : valueAt(position);
            // The number is scaled like the text, so both describe the same quantity.
            return Accessible::Reading{v * slider.scale, shown(slider, v)};
        });
        control->setRange(0, steps);
        control->setFixedWidth(200);
        auto* value = new QLabel;
        value->setFixedWidth(60);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(control);
        line->addWidget(value);
        // Long labels wrap rather than push the slider out of the window.
        QLabel* label = Accessible::label(QString::fromUtf8(slider.title), control);
        label->setWordWrap(true);
        label->setFixedWidth(200);
        form->addRow(label, line);
        control->setObjectName(QString::fromUtf8(slider.title));
        value->setObjectName(QString::fromUtf8(slider.title) + QStringLiteral(" value"));
        // Fires for each step of a drag, and each one is a separate edit. The handler holds
        // copies, since the row description is gone once the tab is built. If the edit is refused,
        // the model keeps its old value and the updater below moves the slider back.
        QObject::connect(control, &QSlider::valueChanged, control,
                         [member = slider.member, valueAt](int position) {
                             const double v = valueAt(position);
                             SettingsModel::shared().edit([&](Settings& s) { s.*member = v; });
                         });
        // Without the blocker, `setValue` would emit `valueChanged` and save the rounded step over
        // a stored value that lies between steps, turning 0.333 into 0.33 just by opening the
        // window. The text is made from the stored value, not from the position.
        updaters_.push_back([slider, control, value, positionOf] {
            const double v = SettingsModel::shared().s.*slider.member;
            const QSignalBlocker quiet(control);
            control->setValue(positionOf(v));
            value->setText(shown(slider, v));
        });
    };
    const auto toggle = [this](QFormLayout* form, const char* title, bool Settings::*member) {
        auto* box = new QCheckBox(QString::fromUtf8(title));
        box->setObjectName(QString::fromUtf8(title));
        form->addRow(box);
        // `toggled` also fires when code changes the box, which is why the updater below has to
        // block it.
        QObject::connect(box, &QCheckBox::toggled, box, [member](bool on) {
            SettingsModel::shared().edit([&](Settings& s) { s.*member = on; });
        });
        updaters_.push_back([box, member] {
            const QSignalBlocker quiet(box);
            box->setChecked(SettingsModel::shared().s.*member);
        });
    };

    QFormLayout* layouts = section("Layouts");
    slider(layouts, {"Gap between tiles", &Settings::gap, 0.5, "%.0f pt", 1});
    slider(layouts, {"Overlap window size", &Settings::cascadeSize, 0.01, "%.0f%%", 100});
    toggle(layouts, "Act on Whole App Group", &Settings::actOnGroup);

    QFormLayout* zoom = section("Next / Previous zoom");
    slider(zoom, {"Zoomed size", &Settings::zoomFraction, 0.01, "%.0f%%", 100});
    slider(zoom, {"Zoom time (each way)", &Settings::zoomSeconds, 0.01, "%.2f s", 1});
    slider(zoom, {"Press again within this for the next window", &Settings::nextWindowSeconds, 0.01,
                  "%.2f s", 1});

    QFormLayout* restore = section("Automatic restore of the default arrangement");
    toggle(restore, "When displays connect or disconnect", &Settings::restoreOnDisplayChange);
    toggle(restore, "When an app launches", &Settings::restoreOnAppLaunch);
    slider(restore, {"Wait before restoring", &Settings::restoreDelaySeconds, 0.1, "%.1f s", 1});

    QFormLayout* startup = section("Startup");
    // This state lives in the login item and not in `Settings`, so the box goes round the model:
    // no edit, and no saved error if the change fails.
    auto* login = new QCheckBox(QStringLiteral("Launch Gridmoor at login"));
    login->setObjectName(QStringLiteral("Launch Gridmoor at login"));
    startup->addRow(login);
    QObject::connect(login, &QCheckBox::toggled, login, [login](bool on) {
        LoginItem::set(on);
        // What the autostart entry really says now, not what was asked.
        const QSignalBlocker quiet(login);
        login->setChecked(LoginItem::enabled());
    });
    // Asked again at each refresh, so a change made outside the window appears the next time it is
    // shown.
    updaters_.push_back([login] {
        const QSignalBlocker quiet(login);
        login->setChecked(LoginItem::enabled());
    });

    QFormLayout* privacy = section("Updates and Privacy");
    auto* updates = new QCheckBox(QStringLiteral("Check for updates automatically"));
    updates->setObjectName(QStringLiteral("Check for updates automatically"));
    QObject::connect(updates, &QCheckBox::toggled, updates,
                     [](bool on) { Updater::shared().setAutomaticChecks(on); });
    // The update framework's own setting, read afresh each time the window shows.
    updaters_.push_back([updates] {
        const QSignalBlocker quiet(updates);
        // With no controller there is nothing to switch, so the box is greyed out.
        updates->setEnabled(Updater::shared().controller != nullptr);
        updates->setChecked(Updater::shared().automaticChecks());
    });
    auto* share = new QCheckBox(QStringLiteral("Share usage counts with Brackwen"));
    share->setObjectName(QStringLiteral("Share usage counts with Brackwen"));
    privacy->addRow(updates);
    privacy->addRow(share);
    // Switching on is consent in itself, without the alert; off also deletes the counts.
    QObject::connect(share, &QCheckBox::toggled, share, [](bool on) { UsageConsent::set(on); });
    updaters_.push_back([share] {
        const QSignalBlocker quiet(share);
        // Only a stored yes ticks the box; a no and a question not yet answered look the same
        // here.
        share->setChecked(UsageConsent::answer() == true);
    });
    auto* caption = new QLabel(QStringLiteral(
        "Daily counts of which features you used, the app and Linux distribution versions, and "
        "whether this copy is the one Brackwen signed. Never window titles, app names or files."));
    caption->setWordWrap(true);
    // Disabled only for the greyed look of secondary text.
    caption->setEnabled(false);
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    caption->setFont(small);
    privacy->addRow(caption);

    // The model has one save error for all edits, so a refused hotkey or group change is reported
    // here too, on the General tab.
    saveError_ = colouredText({}, "red");
    saveError_->setObjectName(QStringLiteral("saveError"));
    column->addWidget(saveError_);
    column->addStretch();

    return page;
}

// Runs after each reload and edit, often from inside the signal of a control it is about to
// replace; that works because `clear` defers deletion.
void SettingsWindow::refresh() {
    const SettingsModel& model = SettingsModel::shared();
    if (model.error) {
        errorText_->setText(QStringLiteral("settings.json could not be read:\n") +
                            qt(*model.error));
        stack_->setCurrentWidget(errorText_);
        // The tabs keep their old contents while hidden behind the error. The next refresh without
        // an error updates them before they are seen.
        return;
    }
    stack_->setCurrentWidget(tabs_);
    for (const auto& update : updaters_)
        update();
    saveError_->setText(model.saveError ? QStringLiteral("Could not save: ") + qt(*model.saveError)
                                        : QString());
    // Hidden when there is no error, so an empty label takes no space in the column.
    saveError_->setVisible(model.saveError.has_value());
    fillHotkeys();
    fillGroups();
}

// Above the tabs, whichever is open: the menu where no tray shows it, and why windows cannot be
// reached, as the menu's first row says, for without access no setting acts on any window.
void SettingsWindow::refreshHeader() {
    // Emptying the row first makes this repeatable: once access is granted, the next call removes
    // the warning and returns.
    menuButton_->setVisible(!trayAvailable());
    clear(access_);
    if (Platform::ws().isTrusted()) return;
    auto* explain = new QPushButton(QStringLiteral("Explain…"));
    explain->setObjectName(QStringLiteral("explainWindowAccess"));
    // The second call deletes the very button that was clicked, which is allowed only because the
    // deletion waits for the event loop.
    QObject::connect(explain, &QPushButton::clicked, explain, [this] {
        StatusMenu::explainWindowAccess();
        refreshHeader();
    });
    QLabel* reason = Accessible::label(qt(StatusMenu::windowAccessTitle()), explain);
    reason->setObjectName(QStringLiteral("windowAccess"));
    reason->setWordWrap(true);
    reason->setStyleSheet(QStringLiteral("color: red"));
    access_->addRow(reason, explain);
}

// Builds each row from the model and from the recording in progress, so the buttons hold no state
// of their own and a rebuild in the middle of a recording loses nothing.
void SettingsWindow::fillHotkeys() {
    clear(hotkeys_);
    // Adds one row: `label` is what the user reads, `key` is the entry in the hotkeys map and the
    // identity of the recording.
    const auto recorder = [](QFormLayout* form, const std::string& label, const std::string& key) {
        KeyRecording& recording = KeyRecording::shared();
        const auto& hotkeys = SettingsModel::shared().s.hotkeys;
        const auto combo = hotkeys.find(key);
        const bool recordingThis = recording.key == key;
        auto* button =
            new QPushButton(recordingThis            ? QStringLiteral("Press keys…")
                            : combo != hotkeys.end() ? qt(KeyNames::shortcut(combo->second))
                                                     : QStringLiteral("Click to record"));
        button->setObjectName(qt(key));
        button->setFixedWidth(150);
        QObject::connect(button, &QPushButton::clicked, button, [key] {
            KeyRecording& recording = KeyRecording::shared();
            // A second click on the recording button cancels and leaves the stored shortcut as it
            // was.
            if (recording.key == key) {
                recording.stop();
                return;
            }
            // The callback captures only the key, because this button is replaced as soon as the
            // recording changes and must not be touched later. Text stores a shortcut; no text
            // removes the entry.
            recording.start(key, [key](const std::optional<std::string>& text) {
                SettingsModel::shared().edit([&](Settings& s) {
                    if (text) {
                        s.hotkeys[key] = *text;
                    } else {
                        s.hotkeys.erase(key);
                    }
                });
            });
        });
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        column->addWidget(button, 0, Qt::AlignRight);
        // The refusal belongs to the recording, so it appears under the one button that is
        // waiting.
        if (recordingThis && recording.refusal) {
            QLabel* refusal = colouredText(qt(*recording.refusal), "red");
            refusal->setObjectName(QStringLiteral("refusal"));
            column->addWidget(refusal, 0, Qt::AlignRight);
        }
        form->addRow(Accessible::label(qt(label), button), column);
        // The rebuild removed the button that had the focus, so its replacement takes the focus
        // back, once it is in the form.
        if (recordingThis) button->setFocus();
    };

    auto* actions = new QGroupBox(QStringLiteral("Actions"));
    auto* actionRows = new QFormLayout(actions);
    using A = BuiltInAction;
    // The order here is the order of the rows.
    for (const A action : {A::fit, A::cascade, A::next, A::previous, A::gather, A::tidyAll, A::undo,
                           A::restoreDefault}) {
        const BuiltInActionInfo& info = BuiltInActions::info(action);
        recorder(actionRows, std::string(info.label), std::string(info.bindingKey));
    }
    hotkeys_->addWidget(actions);

    auto* arrangements =
        new QGroupBox(QStringLiteral("Arrangements (restore on the current displays)"));
    auto* arrangementRows = new QFormLayout(arrangements);
    // A file that failed to load replaces only the arrangement rows; the actions above can still
    // be given shortcuts.
    if (const auto* failure =
            std::get_if<ArrangementStore::LoadError>(&ArrangementStore::loaded())) {
        arrangementRows->addRow(colouredText(qt("arrangements.json: " + failure->text), "red"));
    } else {
        // Arrangements with the same binding key share one shortcut, so the set leaves one row for
        // them.
        std::set<std::string> keys;
        for (const Arrangement& a : ArrangementStore::list())
            keys.insert(ArrangementEdits::bindingKey(a));
        std::vector<std::pair<std::string, std::string>> rows;
        for (const std::string& key : keys)
            rows.emplace_back(HotKeyBindings::label(key), key);
        // Sorted by what the user reads. Equal labels keep the set's key order, so rows do not
        // swap places between rebuilds.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        if (rows.empty()) {
            auto* none = new QLabel(QStringLiteral("No arrangements saved yet"));
            none->setEnabled(false);
            arrangementRows->addRow(none);
        }
        for (const auto& [label, key] : rows)
            recorder(arrangementRows, label, key);
    }
    hotkeys_->addWidget(arrangements);
    for (const std::string& problem : HotKeyBindings::problems())
        hotkeys_->addWidget(colouredText(qt(problem), "red"));
    hotkeys_->addStretch();
}

// Handlers made here copy the group name and the app identifier, because the references of the
// loop point into the model's map, which the handlers themselves go on to change.
void SettingsWindow::fillGroups() {
    clear(groups_);
    const auto& groups = SettingsModel::shared().s.groups;
    for (const auto& [group, members] : groups) {
        auto* box = new QGroupBox(qt(group));
        auto* rows = new QVBoxLayout(box);
        for (const std::string& bundleId : members) {
            auto* row = new QHBoxLayout;
            auto* icon = new QLabel;
            icon->setPixmap(QIcon::fromTheme(qt(bundleId)).pixmap(18, 18));
            // The fixed size keeps the names aligned even when the icon theme has no picture for
            // an app.
            icon->setFixedSize(18, 18);
            row->addWidget(icon);
            row->addWidget(new QLabel(qt(AppNames::name(bundleId))));
            row->addStretch();
            auto* remove = new QPushButton(QStringLiteral("Remove"));
            QObject::connect(remove, &QPushButton::clicked, remove, [group, bundleId] {
                // Taking out the last app leaves an empty group; only Delete Group removes the
                // group itself.
                SettingsModel::shared().edit([&](Settings& s) {
                    auto& list = s.groups[group];
                    list.erase(std::remove(list.begin(), list.end(), bundleId), list.end());
                });
            });
            row->addWidget(remove);
            rows->addLayout(row);
        }
        // A hint, not a restriction: a group with no or one app is still kept.
        if (members.size() < 2)
            rows->addWidget(colouredText(QStringLiteral("Add at least two apps"), "orange"));

        auto* actions = new QHBoxLayout;
        auto* add = new QPushButton(QStringLiteral("Add App"));
        add->setFixedWidth(140);
        auto* menu = new QMenu(add);
        // Filled on each opening, so it lists the apps running now. `at` needs the group to be in
        // the model, which holds because the group boxes are rebuilt from the model after each
        // change.
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, group] {
            menu->clear();
            const auto& all = SettingsModel::shared().s.groups;
            const auto& own = all.at(group);
            WindowSystem& ws = Platform::ws();
            std::optional<std::string> self;
            // Finds this program's own identifier, so that another process with the same one is
            // left out below as well.
            for (const RunningApp& app : ws.runningApps())
                if (app.pid == ws.ownPid()) self = app.bundleId;
            std::vector<RunningApp> apps;
            for (const RunningApp& app : ws.runningApps()) {
                if (app.policy != ActivationPolicy::regular || app.pid == ws.ownPid()) continue;
                if (app.bundleId == self) continue;
                if (app.bundleId && std::find(own.begin(), own.end(), *app.bundleId) != own.end())
                    continue;
                apps.push_back(app);
            }
            // Apps without a name compare as empty text and come first; apps with equal names keep
            // the order in which they were listed.
            std::stable_sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) {
                return a.localizedName.value_or("") < b.localizedName.value_or("");
            });
            for (const RunningApp& app : apps) {
                std::string title = app.localizedName.value_or(app.bundleId.value_or("?"));
                // Announces what `addToGroup` will do: for an app already in "Work", the entry
                // reads "Mail  (moves from "Work")".
                for (const auto& [other, list] : all) {
                    if (app.bundleId && other != group &&
                        std::find(list.begin(), list.end(), *app.bundleId) != list.end())
                        title += "  (moves from \"" + other + "\")";
                }
                QAction* item = menu->addAction(qt(title));
                // Groups store identifiers, so an entry without one has nothing to add.
                QObject::connect(item, &QAction::triggered, item, [group, id = app.bundleId] {
                    if (id) addToGroup(group, *id);
                });
            }
            menu->addSeparator();
            QAction* other = menu->addAction(QStringLiteral("Other App…"));
            QObject::connect(other, &QAction::triggered, other, [group] {
                // No choice means no edit.
                if (const auto id = AppChooser::pick(SettingsWindow::existing()))
                    addToGroup(group, *id);
            });
        });
        add->setMenu(menu);
        actions->addWidget(add);
        actions->addStretch();
        auto* rename = new QPushButton(QStringLiteral("Rename…"));
        // `GroupEdits` works outside `SettingsModel::edit`, so the model has to be reloaded before
        // the window can show the new name.
        QObject::connect(rename, &QPushButton::clicked, rename, [group] {
            GroupEdits::rename(group);
            SettingsModel::shared().reload();
        });
        actions->addWidget(rename);
        auto* erase = new QPushButton(QStringLiteral("Delete Group"));
        QObject::connect(erase, &QPushButton::clicked, erase, [this, group] {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Gridmoor"),
                            qt("Delete App Group \"" + group + "\" and its arrangements?"),
                            QMessageBox::Cancel, this);
            QPushButton* confirm =
                box.addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
            box.exec();
            // Tested against the button, so Cancel, Escape and closing the box all count as no.
            if (box.clickedButton() != confirm) return;
            SettingsModel& model = SettingsModel::shared();
            // Caught here so that the failure becomes a message in the window and does not travel
            // up through Qt's event handling. The error is set before the reload, because the
            // reload is what redraws the window.
            try {
                GroupEdits::deleteNow(group);
                model.saveError.reset();
            } catch (const std::exception& failure) {
                model.saveError = failure.what();
            }
            model.reload();
        });
        actions->addWidget(erase);
        rows->addLayout(actions);
        groups_->addWidget(box);
    }

    auto* create = new QGroupBox(QStringLiteral("New group"));
    auto* form = new QFormLayout(create);
    // The typed text lives in a member because any edit or reload rebuilds this form; otherwise a
    // half-typed name would vanish.
    auto* name = new QLineEdit(newGroupName_);
    name->setObjectName(QStringLiteral("newGroup"));
    auto* button = new QPushButton(QStringLiteral("Create"));
    auto* message = colouredText({}, "orange");
    form->addRow(Accessible::label(QStringLiteral("Name"), name), name);
    form->addRow(message);
    form->addRow(button);
    // Judges the trimmed name, so blanks alone count as no name. The button is off for any
    // problem, but the message stays hidden while the field is completely empty, so an untouched
    // form shows no complaint.
    const auto check = [this, button, message] {
        const std::string trimmed = GroupEdits::trimmed(newGroupName_.toStdString());
        const auto problem =
            GroupEdits::problem(trimmed.empty() ? std::nullopt : std::optional(trimmed), true,
                                SettingsModel::shared().s.groups);
        button->setEnabled(!problem);
        message->setText(problem ? qt(*problem) : QString());
        message->setVisible(problem && !newGroupName_.isEmpty());
    };
    QObject::connect(name, &QLineEdit::textChanged, name, [this, check](const QString& text) {
        // Stored before the check, which reads the member and not the field.
        newGroupName_ = text;
        check();
    });
    QObject::connect(button, &QPushButton::clicked, button, [this] {
        const std::string trimmed = GroupEdits::trimmed(newGroupName_.toStdString());
        // Cleared before the edit, since the edit rebuilds the form from this member and the old
        // name would otherwise return. The name is copied out first for the same reason.
        newGroupName_.clear();
        // Assigning an empty list would wipe a group that already has this name, so this relies on
        // `check` having enabled the button only for a name without a problem.
        SettingsModel::shared().edit([&](Settings& s) { s.groups[trimmed] = {}; });
    });
    // Sets the button and message for text carried over from before the rebuild, as the field
    // emits no signal for its initial text.
    check();
    groups_->addWidget(create);
    groups_->addStretch();
}

// Gaining the focus sends the same event, hence the test that the window is no longer active.
void SettingsWindow::changeEvent(QEvent* event) {
    // Focus that leaves the window ends a recording, and the hotkeys come back.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        KeyRecording::shared().stop();
    QWidget::changeEvent(event);
}

// Closing only hides the window, so a recording would otherwise go on with the filter below no
// longer passing it any keys.
void SettingsWindow::hideEvent(QHideEvent* event) {
    KeyRecording::shared().stop();
    QWidget::hideEvent(event);
}

// Sees the events of all the application's objects, so it must let through whatever is not a key
// press during a recording. Returning true ends the delivery, which keeps Tab, Space or Escape
// from also working the focused control.
bool SettingsWindow::eventFilter(QObject* watched, QEvent* event) {
    KeyRecording& recording = KeyRecording::shared();
    if (recording.key && event->type() == QEvent::KeyPress && isVisible()) {
        const auto* press = static_cast<QKeyEvent*>(event);
        // Every press goes to the recording and to no control.
        recording.press(press->key(), press->modifiers());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace gridmoor
