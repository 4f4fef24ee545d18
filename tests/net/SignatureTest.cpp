// Signature checks: a good signature passes; any change to message, signature or key fails.
#include "net/Signature.h"

#include <gtest/gtest.h>

#include "support/TestSigner.h"

namespace gridmoor::net {
namespace {

// A test signer's key pair and signature drive the module's two functions. verify gets one valid
// triple, then variants with a single input altered or cut short; decodeBase64 gets a key's text
// with right and wrong expected lengths.
TEST(SignatureTest, OnlyTheSignedBytesUnderTheRightKeyPass) {
    testing::TestSigner signer;
    testing::TestSigner stranger;
    QByteArray message = "gridmoor 0.2.0";
    QByteArray signature = signer.sign(message);

    EXPECT_TRUE(verify(message, signature, signer.publicKey()));
    EXPECT_FALSE(verify("gridmoor 0.2.1", signature, signer.publicKey()));
    EXPECT_FALSE(verify(message, signature, stranger.publicKey()));
    // QByteArray detaches on write, so flipping a bit in this copy leaves signature intact for the
    // checks below.
    QByteArray flipped = signature;
    flipped[10] = static_cast<char>(flipped[10] ^ 1);
    EXPECT_FALSE(verify(message, flipped, signer.publicKey()));
    EXPECT_FALSE(verify(message, signature.left(63), signer.publicKey()));
    EXPECT_FALSE(verify(message, signature, signer.publicKey().left(31)));
}

TEST(SignatureTest, KeysDecodeOnlyAtTheirExactLength) {
    testing::TestSigner signer;
    EXPECT_EQ(decodeBase64(signer.publicKeyBase64(), publicKeyBytes), signer.publicKey());
    // Valid Base64 is still refused when its decoded size differs from the size asked for.
    EXPECT_FALSE(decodeBase64(signer.publicKeyBase64(), signatureBytes));
    EXPECT_FALSE(decodeBase64("not base64!", publicKeyBytes));
    EXPECT_FALSE(decodeBase64("", publicKeyBytes));
}

}  // namespace
}  // namespace gridmoor::net
