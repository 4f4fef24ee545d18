// The executable's release signature: what passes, what fails, and that scripts/sign makes
// signatures and keys the check accepts.
#include "app/usage/SelfCheck.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <optional>

#include "support/TestSigner.h"

namespace gridmoor {
namespace {

// Checks signature verification of an executable against a detached .sig file and a base64 public
// key. The tests write a program and its signature into a temporary folder, alter one of the three
// inputs at a time and compare the verdict. One test takes its key from openssl and its signature
// from the project's own script, so that script and verifier are held to the same format. The last
// tests separate a copy that is not signed from one whose signature fails. This helper replaces a
// file's whole content, and its assertion ends only the helper, not the calling test.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(SelfCheckTest, OnlyTheSignatureOfTheseBytesByThisKeyPasses) {
    QTemporaryDir dir;
    const QString exe = dir.filePath("gridmoor-instance");
    const QString sig = exe + ".sig";
    // The literal is split because a hex escape takes in all hex digits that follow: "\x7fE" would
    // be read as one value too large for a char. The length 18 is the one byte 0x7f plus the 17
    // characters after it.
    const QByteArray program = QByteArray(
        "\x7f"
        "ELF program bytes",
        18);
    write(exe, program);
    const testing::TestSigner signer;
    const testing::TestSigner other;
    const QString key = signer.publicKeyBase64();

    // The trailing newline shows that a signature file written as a line of text is accepted.
    write(sig, signer.signBase64(program).toLatin1() + "\n");
    EXPECT_TRUE(SelfCheck::verify(exe, sig, key));

    EXPECT_FALSE(SelfCheck::verify(exe, sig, ""));
    EXPECT_FALSE(SelfCheck::verify(exe, sig, "not base64!"));
    EXPECT_FALSE(SelfCheck::verify(exe, sig, other.publicKeyBase64()));
    // Valid base64, but it decodes to 31 bytes where an Ed25519 public key has 32.
    EXPECT_FALSE(SelfCheck::verify(exe, sig, QString::fromLatin1(QByteArray(31, 'k').toBase64())));
    EXPECT_FALSE(SelfCheck::verify(dir.filePath("missing"), sig, key));
    EXPECT_FALSE(SelfCheck::verify(exe, dir.filePath("missing.sig"), key));

    // Each text replaces the signature while program and key stay right. "too short" holds 63 of
    // the 64 signature bytes. "huge" is well-formed base64 that decodes to 3072 bytes, so it has
    // to fail for its size or content and not for its encoding.
    const std::pair<const char*, QByteArray> garbled[] = {
        {"empty", ""},
        {"not base64", "%%%%"},
        {"too short", signer.sign(program).left(63).toBase64()},
        {"another file's", signer.signBase64("other bytes").toLatin1()},
        {"another key's", other.signBase64(program).toLatin1()},
        {"huge", QByteArray(4096, 'A')},
    };
    for (const auto& [name, text] : garbled) {
        write(sig, text);
        EXPECT_FALSE(SelfCheck::verify(exe, sig, key)) << name;
    }
    // The good signature goes back first, so the byte added to the program is the only thing left
    // that can make the check fail.
    write(sig, signer.signBase64(program).toLatin1());
    write(exe, program + "!");
    EXPECT_FALSE(SelfCheck::verify(exe, sig, key));
}

TEST(SelfCheckTest, SignaturesAndKeysFromTheSignScriptVerify) {
    if (QStandardPaths::findExecutable("openssl").isEmpty()) GTEST_SKIP() << "no openssl";
    QTemporaryDir dir;
    const QString keyFile = dir.filePath("key.pem");
    const QString file = dir.filePath("gridmoor-instance");
    write(file, QByteArray(100'000, 'g') + "end");

    const auto run = [](const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this lambda
        // has to return the output.
        EXPECT_TRUE(process.waitForFinished(30'000)) << program.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    };
    const QString sign = QStringLiteral(GRIDMOOR_SOURCE_DIR "/scripts/sign");
    run("openssl", {"genpkey", "-algorithm", "ed25519", "-out", keyFile});
    // The script leaves the signature beside the program as file + ".sig", the path the checks
    // below read.
    run(sign, {keyFile, file});
    const QString key = QString::fromLatin1(run(sign, {"--public-key", keyFile}).trimmed());

    // 32 key bytes make 44 base64 characters: eleven groups of four, the last one padded.
    EXPECT_EQ(key.size(), 44);
    EXPECT_TRUE(SelfCheck::verify(file, file + ".sig", key));
    // Same length, with one letter changed after the first 100,000 bytes, so a check that read
    // only the start of the file would wrongly pass.
    write(file, QByteArray(100'000, 'g') + "End");
    EXPECT_FALSE(SelfCheck::verify(file, file + ".sig", key));
}

// A copy that was never signed says so; "bad" is kept for a signature that is there and fails.
TEST(SelfCheckTest, OnlyAMissingKeyOrSignatureFileIsNotSigned) {
    using S = SelfCheck::Signature;
    QTemporaryDir dir;
    const QString exe = dir.filePath("gridmoor-instance");
    const QString sig = exe + ".sig";
    const QByteArray program = "program bytes";
    write(exe, program);
    const testing::TestSigner signer;
    const QString key = signer.publicKeyBase64();
    const QString good = signer.signBase64(program);

    struct Case {
        const char* name;
        QString key;
        std::optional<QString> signature;  // the .sig file's text; none: no file
        S expected;
    };
    // A missing key or a missing file gives notSigned, and a missing key does so even with a
    // signature present. QString() is a value, so it writes an empty file and expects bad, while
    // std::nullopt writes none. A key that is present but malformed also counts as bad.
    const Case cases[] = {
        {"signed", key, good, S::valid},
        {"no key in the build", "", good, S::notSigned},
        {"no key and no file", "", std::nullopt, S::notSigned},
        {"no signature file", key, std::nullopt, S::notSigned},
        {"empty signature file", key, QString(), S::bad},
        {"another file's signature", key, signer.signBase64("other"), S::bad},
        {"a key that is not one", "not base64!", good, S::bad},
    };
    for (const Case& c : cases) {
        // Clears the file of the previous case; otherwise a case without a signature would find
        // the old one.
        QFile::remove(sig);
        if (c.signature) write(sig, c.signature->toLatin1());
        const SelfCheck::Verdict verdict = SelfCheck::check(exe, sig, c.key);
        EXPECT_EQ(verdict.signature, c.expected) << c.name;
        EXPECT_FALSE(verdict.why.isEmpty()) << c.name;
    }
    // A signature file that cannot be read is no sign of an unsigned copy.
    QFile::remove(sig);
    // A folder in the file's place exists but cannot be read as a file, which works even for a
    // user whom permissions do not stop.
    ASSERT_TRUE(QDir().mkdir(sig));
    EXPECT_EQ(SelfCheck::check(exe, sig, key).signature, S::bad);
}

TEST(SelfCheckTest, ABuildWithoutAKeyIsNotSigned) {
    // The test program is built without a release key, so its own check cannot pass, yet it
    // reports notSigned and not bad.
    EXPECT_FALSE(SelfCheck::passed());
    EXPECT_EQ(SelfCheck::self().signature, SelfCheck::Signature::notSigned);
    EXPECT_EQ(SelfCheck::describe(SelfCheck::self().signature), "not signed");
}

}  // namespace
}  // namespace gridmoor
