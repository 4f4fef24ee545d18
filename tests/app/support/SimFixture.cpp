// A test fixture with a simulated desktop, a manual clock and private XDG folders.
#include "app/support/SimFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/base/Paths.h"
#include "app/shell/App.h"
#include "platform/Platform.h"

namespace gridmoor::test {

SimFixture::SimFixture() : home(std::make_unique<QTemporaryDir>()) {
    qputenv("XDG_DATA_HOME", (home->path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home->path() + "/config").toUtf8());
    Platform::install(desk, clock);
    App::resetState();
}

SimFixture::~SimFixture() {
    // Process-wide state must not leak into the next test's desktop.
    App::resetState();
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
