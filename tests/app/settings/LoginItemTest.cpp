// Launch at login through the XDG autostart entry.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/base/Paths.h"
#include "app/base/Report.h"
#include "app/settings/LoginItem.h"
#include "app/support/SimFixture.h"

namespace gridmoor {
namespace {

// Switches launch at login on and off through LoginItem and checks the autostart entry, the last
// report and the beeps. The constructor creates the data folder and sets an executable path with a
// space in it, which is why the expected Exec value is quoted.
class LoginItemTest : public test::SimFixture {
  protected:
    LoginItemTest() {
        QDir().mkpath(Paths::dataDir());
        LoginItem::setExecutable("/opt/My Apps/gridmoor");
    }
    // Gives empty bytes when the entry cannot be opened, so a missing file fails the content
    // check.
    QByteArray entry() const {
        QFile file(LoginItem::file());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(LoginItemTest, OnWritesTheEntryAndOffRemovesIt) {
    LoginItem::set(true);
    EXPECT_EQ(Report::last()->title, "Launch at Login on");
    EXPECT_TRUE(LoginItem::enabled());
    EXPECT_TRUE(entry().contains("Exec=\"/opt/My Apps/gridmoor\"\n"));

    LoginItem::set(false);
    EXPECT_EQ(Report::last()->title, "Launch at Login off");
    EXPECT_FALSE(LoginItem::enabled());
    EXPECT_EQ(desk.beeps(), 0);
}

TEST_F(LoginItemTest, AHiddenEntryCountsAsOff) {
    LoginItem::set(true);
    // The entry stays on disk with its Exec line, so `enabled()` has to read the content and not
    // just find the file.
    QFile file(LoginItem::file());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("Hidden=true\n");
    file.close();
    EXPECT_FALSE(LoginItem::enabled());
}

TEST_F(LoginItemTest, AFailureIsReportedWithABeep) {
    // A plain file where the autostart folder should be.
    QDir().mkpath(home->path() + "/config");
    // Opening a file for writing does not create its parent folders, hence the `mkpath` first.
    QFile blocker(Paths::autostartDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LoginItem::set(true);
    EXPECT_EQ(Report::last()->title, "Launch at Login failed");
    EXPECT_EQ(Report::last()->problems.size(), 1u);
    EXPECT_EQ(desk.beeps(), 1);
}

}  // namespace
}  // namespace gridmoor
