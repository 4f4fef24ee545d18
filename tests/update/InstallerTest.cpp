// Which executables the installer may replace: the user's own, never a system or packaged one.
#include "update/Installer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace gridmoor::update {
namespace {

// Puts paths to Installer::judge together with a folder of package lists that the test writes
// itself, so the outcome does not depend on the packages of the machine. The first test looks at
// the yes or no for each kind of path, the second at the reason given with a refusal.
TEST(InstallerTest, OnlyTheUsersOwnCopyIsReplaceable) {
    QTemporaryDir dir;
    const QString own = dir.filePath("own");
    const QString packaged = dir.filePath("packaged");
    for (const QString& path : {own, packaged}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QDir().mkpath(dir.filePath("lists"));
    QFile list(dir.filePath("lists/example.list"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(("/usr\n" + packaged + "\n").toUtf8());
    // Closing flushes the buffered lines to disk, where judge has to find them.
    list.close();
    QFile::link(own, dir.filePath("link-to-own"));

    struct Case {
        QString path;
        bool replaceable;
    };
    // The link must be judged like the file it points to. The list written above does not name
    // /usr/bin/env, so its refusal has to come from where it lies.
    const Case cases[] = {
        {own, true},
        {dir.filePath("link-to-own"), true},
        {packaged, false},
        {dir.filePath("missing"), false},
        {QStringLiteral("/usr/bin/env"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Installer::judge(c.path, dir.filePath("lists")).replaceable, c.replaceable)
            << c.path.toStdString();
    }
}

// A packaged copy in a system folder is sent to its package manager, not just told it sits there.
TEST(InstallerTest, APackagedCopyNamesThePackageManager) {
    QTemporaryDir dir;
    QFile list(dir.filePath("coreutils.list"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("/usr/bin\n/usr/bin/env\n");
    list.close();
    const Installer::Place packaged = Installer::judge("/usr/bin/env", dir.path());
    EXPECT_FALSE(packaged.replaceable);
    EXPECT_EQ(packaged.why, "it was installed by the system's package manager");
    // The folder "none" is not created, so no list claims the file and the reason falls back to
    // its location.
    const Installer::Place unlisted = Installer::judge("/usr/bin/env", dir.filePath("none"));
    EXPECT_FALSE(unlisted.replaceable);
    EXPECT_TRUE(unlisted.why.startsWith("it is installed in a system folder"))
        << unlisted.why.toStdString();
}

}  // namespace
}  // namespace gridmoor::update
