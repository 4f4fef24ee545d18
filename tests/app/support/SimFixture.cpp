// A test fixture with a simulated desktop, a manual clock and private XDG folders.
#include "app/support/SimFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/actions/Animator.h"
#include "app/actions/CycleActions.h"
#include "app/actions/UndoStore.h"
#include "app/arrangements/ArrangementStore.h"
#include "app/base/Paths.h"
#include "app/base/Report.h"
#include "app/hotkeys/HotKeyBindings.h"
#include "app/settings/SettingsStore.h"
#include "app/targets/FrontTracker.h"
#include "platform/Platform.h"

namespace gridmoor::test {

SimFixture::SimFixture() : home(std::make_unique<QTemporaryDir>()) {
    qputenv("XDG_DATA_HOME", (home->path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home->path() + "/config").toUtf8());
    Platform::install(desk, clock);
    SettingsStore::reset();
    ArrangementStore::reset();
    Report::resetLast();
    FrontTracker::shared().reset();
}

SimFixture::~SimFixture() {
    // Process-wide action state must not leak into the next test's desktop.
    Animator::stopTimer();
    Animator::waiting().clear();
    UndoStore::reset();
    CycleActions::clear();
    HotKeyBindings::reset();
}

void SimFixture::addMainScreen() {
    desk.addScreen("Main", Rect{0, 0, 1440, 900}, Rect{0, 25, 1440, 875});
}

QString SimFixture::dataPath(const QString& name) const {
    return Paths::dataFile(name);
}

QByteArray SimFixture::readData(const QString& name) const {
    QFile file(dataPath(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void SimFixture::writeData(const QString& name, const QByteArray& bytes) const {
    QDir().mkpath(Paths::dataDir());
    QFile file(dataPath(name));
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write test data");
    file.write(bytes);
}

bool SimFixture::dataExists(const QString& name) const {
    return QFileInfo::exists(dataPath(name));
}

}  // namespace gridmoor::test
