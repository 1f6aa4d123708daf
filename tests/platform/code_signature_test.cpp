/*
 * Signs a small payload with freshly generated keys and checks when the platform's verifier hands
 * the embedded release back and when it answers nullopt. The intact case pins the layout, payload
 * first and signature block behind it; a parameterized suite then breaks one detail of the same
 * signed bytes per case. Further tests swap the key or go through a file on disk. The key pairs
 * are static and shared, so a suite's setup has to run before its tests sign anything.
 */
#include "platform/code_signature.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "file_bytes.h"
#include "local_server.h"
#include "platform/codepage.h"
#include "signing_keys.h"

namespace {

using testsigning::KeyPair;

// The explicit length 26 is needed because the text holds a NUL: built from the bare literal, the
// string would stop after 23 bytes and lose \0, \x01 and \xff.
const std::string kPayload = std::string("#!/bin/sh\necho program\n\0\x01\xff", 26);

class CodeSignatureTest : public ::testing::Test {
 protected:
  // GoogleTest runs this once per suite, and DamagedSignatureTest inherits it, so both pairs are
  // generated anew there. Signed bytes must therefore not be kept from one suite to the next.
  static void SetUpTestSuite() {
    publisher_ = testsigning::GenerateKeyPair();
    stranger_ = testsigning::GenerateKeyPair();
  }
  static KeyPair publisher_;
  static KeyPair stranger_;
};
KeyPair CodeSignatureTest::publisher_;
KeyPair CodeSignatureTest::stranger_;

const platform::SignedRelease kRelease = testsigning::ProgramRelease("1.1.5");

TEST_F(CodeSignatureTest, IntactBlockGivesTheReleaseAndKeepsThePayloadInFront) {
  ASSERT_FALSE(publisher_.privatePem.empty());
  const std::string signedBytes = testsigning::Signed(kPayload, publisher_, kRelease);
  // A strictly greater size shows that a block was appended at all; the next check then shows that
  // the payload in front of it is untouched.
  ASSERT_GT(signedBytes.size(), kPayload.size());
  EXPECT_EQ(signedBytes.substr(0, kPayload.size()), kPayload);
  EXPECT_EQ(platform::VerifiedRelease(signedBytes, publisher_.publicPem), kRelease);
  // An empty program, and empty texts, can be signed too.
  const platform::SignedRelease empty{"x", "", "", ""};
  EXPECT_EQ(
      platform::VerifiedRelease(testsigning::Signed("", publisher_, empty), publisher_.publicPem),
      empty);
}

// A block in the older layout (signer name only, magic "ASTSIGN1") carries no product, role or
// version; even with a valid signature by the publisher's key it is refused.
TEST_F(CodeSignatureTest, OldFormatBlockIsRefused) {
  EXPECT_EQ(platform::VerifiedRelease(testsigning::OldFormatSigned(kPayload, publisher_, "tervane"),
                                      publisher_.publicPem),
            std::nullopt);
}

// One way to spoil a signed file: apply gets its own copy of the intact bytes and returns what the
// verifier sees. The name becomes part of the test name, so it has to be unique and alphanumeric.
struct Damage {
  const char* name;
  std::function<std::string(std::string)> apply;
};

class DamagedSignatureTest : public CodeSignatureTest,
                             public ::testing::WithParamInterface<Damage> {};

// The key is the matching one, so a refusal can only come from the damage.
TEST_P(DamagedSignatureTest, IsRejected) {
  const std::string signedBytes = testsigning::Signed(kPayload, publisher_, kRelease);
  EXPECT_EQ(platform::VerifiedRelease(GetParam().apply(signedBytes), publisher_.publicPem),
            std::nullopt);
}

// Flipping the lowest bit changes the byte whatever its value: the last version byte '5' (0x35)
// becomes '4' (0x34), so "1.1.5" reads "1.1.4". The caller keeps at below bytes.size(), as the
// index is unchecked.
std::string FlipByte(std::string bytes, size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
  return bytes;
}

// Positions counted from the end of a block whose last field is the 5-byte version "1.1.5":
// ... version(5) | signature(64) | block length(4) | trailer magic(8). The fields start after
// the payload and the 8-byte magic with the signer's length.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedSignatureTest,
    ::testing::Values(
        Damage{"TamperedPayload", [](std::string b) { return FlipByte(b, 3); }},
        Damage{"PayloadByteAppendedBeforeBlock",
               [](std::string b) { return b.insert(kPayload.size(), "x"); }},
        Damage{"TamperedVersion",
               [](std::string b) { return FlipByte(b, b.size() - 12 - 64 - 1); }},
        Damage{"TamperedSigner", [](std::string b) { return FlipByte(b, kPayload.size() + 12); }},
        Damage{"TamperedSignature", [](std::string b) { return FlipByte(b, b.size() - 12 - 10); }},
        Damage{"TamperedTrailer", [](std::string b) { return FlipByte(b, b.size() - 1); }},
        Damage{"TruncatedByOneByte", [](std::string b) { return b.substr(0, b.size() - 1); }},
        Damage{"TrailerOnly", [](std::string b) { return b.substr(b.size() - 12); }},
        Damage{"BlockLongerThanFile",
               [](std::string b) {
                 // The length is little-endian, so its fourth byte is the highest: 0x7f there
                 // claims at least 0x7f000000 bytes, about 2 GB, yet stays positive as a signed
                 // 32-bit number.
                 b[b.size() - 12 + 3] = '\x7f';
                 return b;
               }},
        Damage{"BlockLengthTooShort",
               [](std::string b) {
                 // A block of 4 bytes could not even hold the 64-byte signature. The explicit 4
                 // keeps the literal's NUL bytes.
                 b.replace(b.size() - 12, 4, std::string("\x04\0\0\0", 4));
                 return b;
               }},
        Damage{"FieldLengthDisagreesWithBlock",
               [](std::string b) { return FlipByte(b, kPayload.size() + 8); }},
        Damage{"FieldLengthBeyondBlock",
               [](std::string b) {
                 // Highest byte of the signer's length, which then points far past the end of the
                 // block.
                 b[kPayload.size() + 8 + 3] = '\x7f';
                 return b;
               }},
        Damage{"BytesAfterTheBlock", [](std::string b) { return b + "\n"; }},
        Damage{"EmptyFile", [](std::string) { return std::string(); }},
        Damage{"UnsignedFile", [](std::string) { return kPayload; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CodeSignatureTest, OtherKeysAreRejected) {
  const std::string signedBytes = testsigning::Signed(kPayload, stranger_, kRelease);
  EXPECT_EQ(platform::VerifiedRelease(signedBytes, publisher_.publicPem), std::nullopt);
  EXPECT_EQ(platform::VerifiedRelease(signedBytes, "not a key"), std::nullopt);
  // A private key is no public key for verification, and signing needs a private one.
  EXPECT_EQ(platform::VerifiedRelease(signedBytes, stranger_.privatePem), std::nullopt);
  // Signing reports an unusable key by returning an empty string, not a partly built file.
  EXPECT_EQ(platform::SignProgramBytes(kPayload, publisher_.publicPem, kRelease), "");
}

TEST_F(CodeSignatureTest, ProgramFileIsReadUnderItsGbkPath) {
  testsupport::TempDir dir;
  // The same path in two encodings: the file is written under the UTF-8 name, while the verifier
  // is given the GBK bytes.
  const std::string program = platform::Utf8ToGbk(dir.File(testsigning::ProductTitleUtf8()));
  testsupport::WriteFileBytes(dir.File(testsigning::ProductTitleUtf8()),
                              testsigning::Signed(kPayload, publisher_, kRelease));

  EXPECT_EQ(platform::VerifiedProgramRelease(program, publisher_.publicPem), kRelease);
  EXPECT_EQ(platform::VerifiedProgramRelease(program, stranger_.publicPem), std::nullopt);
  EXPECT_EQ(platform::VerifiedProgramRelease(dir.File("missing.exe"), publisher_.publicPem),
            std::nullopt);
  // A directory exists but has no bytes to read as a program, and gives nullopt just as the
  // missing file does.
  EXPECT_EQ(platform::VerifiedProgramRelease(dir.Path(), publisher_.publicPem), std::nullopt);
}

}  // namespace
