// scripts/release with a fresh openssl key: the feed and the file it signs verify with the
// libsodium checks the application uses, so the two tools agree on the key and signature formats.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "net/Signature.h"
#include "update/Feed.h"
#include "update/Installer.h"

namespace gridmoor::update {
namespace {

// Runs a program to its end; its standard output, or a failure naming what it said.
QByteArray run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // The limit is 120,000 ms, two minutes. A program that does not start, one that runs too long
    // and one that exits with an error all end in this branch.
    if (!process.waitForFinished(120'000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ReleaseScriptTest, TheFeedAndTheFileItListsVerifyWithTheApplicationsChecks) {
    for (const char* tool : {"openssl", "jq"}) {
        // A machine without these tools skips the test instead of failing it.
        if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is missing";
    }
    QTemporaryDir dir;
    const QString key = dir.filePath("key.pem");
    run("openssl", {"genpkey", "-algorithm", "ed25519", "-out", key});
    const QByteArray der = run("openssl", {"pkey", "-in", key, "-pubout", "-outform", "DER"});
    ASSERT_GE(der.size(), net::publicKeyBytes);
    // The DER form of an Ed25519 public key is a 12-byte header followed by the 32 raw key bytes,
    // 44 in all, so the tail is the form that libsodium takes.
    const QByteArray publicKey = der.right(net::publicKeyBytes);

    const QString artifact = dir.filePath("gridmoor-instance");
    QFile file(artifact);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The literal is split because a hex escape takes every hex digit that follows, and the E of
    // ELF is one. Each repeat is 24 bytes, so the file has 2400.
    file.write(QByteArray("\x7f"
                          "ELF pretend executable\n")
                   .repeated(100));
    file.close();

    const QString site = dir.filePath("site");
    run(GRIDMOOR_SOURCE_DIR "/scripts/release",
        {"--key", key, "--base-url", "https://example.org", "--out", site, "--artifact", artifact,
         "--version", "0.2.0", "--notes", "Faster fits"});
    const QByteArray feed = contents(site + "/updates/gridmoor.json");
    const auto read = readFeed(feed, contents(site + "/updates/gridmoor.json.sig"), publicKey);
    // The streamed description is evaluated only when the assertion fails, which is when the
    // variant holds an error.
    ASSERT_TRUE(std::holds_alternative<std::vector<Release>>(read))
        << std::get<UpdateError>(read).description.toStdString();
    const auto& releases = std::get<std::vector<Release>>(read);
    ASSERT_EQ(releases.size(), 1u);
    const Release& release = releases[0];
    EXPECT_EQ(release.version, "0.2.0");
    EXPECT_EQ(release.notes, "Faster fits");
    // The file name is taken from the feed's url, so the test does not fix how the script names
    // its files.
    const QString published = site + "/files/" + release.url.fileName();
    EXPECT_EQ(release.url.toString(), "https://example.org/files/" + release.url.fileName());
    EXPECT_EQ(contents(published), contents(artifact));
    // An empty result means that verify found nothing wrong.
    EXPECT_EQ(Installer::verify(published, release, publicKey), std::nullopt);
}

}  // namespace
}  // namespace gridmoor::update
