#include "platform/code_signature.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "file_bytes.h"
#include "local_server.h"
#include "platform/codepage.h"
#include "settings/settings.h"
#include "signing_keys.h"

namespace {

using testsigning::KeyPair;

const std::string kPayload = std::string("#!/bin/sh\necho program\n\0\x01\xff", 26);

class CodeSignatureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    publisher_ = testsigning::GenerateKeyPair();
    stranger_ = testsigning::GenerateKeyPair();
  }
  static KeyPair publisher_;
  static KeyPair stranger_;
};
KeyPair CodeSignatureTest::publisher_;
KeyPair CodeSignatureTest::stranger_;

TEST_F(CodeSignatureTest, IntactBlockGivesTheSignerAndKeepsThePayloadInFront) {
  ASSERT_FALSE(publisher_.privatePem.empty());
  const std::string signedBytes = testsigning::Signed(kPayload, publisher_, "tervane");
  ASSERT_GT(signedBytes.size(), kPayload.size());
  EXPECT_EQ(signedBytes.substr(0, kPayload.size()), kPayload);
  EXPECT_EQ(platform::VerifiedSigner(signedBytes, publisher_.publicPem), "tervane");
  // An empty program can be signed too.
  EXPECT_EQ(
      platform::VerifiedSigner(testsigning::Signed("", publisher_, "x"), publisher_.publicPem),
      "x");
}

struct Damage {
  const char* name;
  std::function<std::string(std::string)> apply;
};

class DamagedSignatureTest : public CodeSignatureTest,
                             public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedSignatureTest, IsRejected) {
  const std::string signedBytes = testsigning::Signed(kPayload, publisher_, "tervane");
  EXPECT_EQ(platform::VerifiedSigner(GetParam().apply(signedBytes), publisher_.publicPem),
            std::nullopt);
}

std::string FlipByte(std::string bytes, size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
  return bytes;
}

// Positions counted from the end of a block for the 7-byte name "tervane":
// ... name(7) | signature(64) | block length(4) | trailer magic(8).
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedSignatureTest,
    ::testing::Values(
        Damage{"TamperedPayload", [](std::string b) { return FlipByte(b, 3); }},
        Damage{"PayloadByteAppendedBeforeBlock",
               [](std::string b) { return b.insert(kPayload.size(), "x"); }},
        Damage{"TamperedName", [](std::string b) { return FlipByte(b, b.size() - 12 - 64 - 1); }},
        Damage{"TamperedSignature", [](std::string b) { return FlipByte(b, b.size() - 12 - 10); }},
        Damage{"TamperedTrailer", [](std::string b) { return FlipByte(b, b.size() - 1); }},
        Damage{"TruncatedByOneByte", [](std::string b) { return b.substr(0, b.size() - 1); }},
        Damage{"TrailerOnly", [](std::string b) { return b.substr(b.size() - 12); }},
        Damage{"BlockLongerThanFile",
               [](std::string b) {
                 b[b.size() - 12 + 3] = '\x7f';
                 return b;
               }},
        Damage{"BlockLengthTooShort",
               [](std::string b) {
                 b.replace(b.size() - 12, 4, std::string("\x04\0\0\0", 4));
                 return b;
               }},
        Damage{"NameLengthDisagreesWithBlock",
               [](std::string b) { return FlipByte(b, kPayload.size() + 8); }},
        Damage{"BytesAfterTheBlock", [](std::string b) { return b + "\n"; }},
        Damage{"EmptyFile", [](std::string) { return std::string(); }},
        Damage{"UnsignedFile", [](std::string) { return kPayload; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CodeSignatureTest, OtherKeysAreRejected) {
  const std::string signedBytes = testsigning::Signed(kPayload, stranger_, "tervane");
  EXPECT_EQ(platform::VerifiedSigner(signedBytes, publisher_.publicPem), std::nullopt);
  EXPECT_EQ(platform::VerifiedSigner(signedBytes, "not a key"), std::nullopt);
  // A private key is no public key for verification, and signing needs a private one.
  EXPECT_EQ(platform::VerifiedSigner(signedBytes, stranger_.privatePem), std::nullopt);
  EXPECT_EQ(platform::SignProgramBytes(kPayload, publisher_.publicPem, "tervane"), "");
}

TEST_F(CodeSignatureTest, ProgramFileCheckComparesThePublisherName) {
  testsupport::TempDir dir;
  const std::string keyFile = dir.File("publisher.pem");
  testsupport::WriteFileBytes(keyFile, publisher_.publicPem);
  const std::string program = dir.File("update.exe");
  // The block carries UTF-8; the settings' name is a GBK program text.
  testsupport::WriteFileBytes(
      program,
      testsigning::Signed(kPayload, publisher_, reinterpret_cast<const char*>(u8"发布者")));

  EXPECT_TRUE(platform::VerifyProgramSignature(program, keyFile, "发布者"));
  EXPECT_FALSE(platform::VerifyProgramSignature(program, keyFile, "tervane"));
  EXPECT_FALSE(platform::VerifyProgramSignature(program, keyFile, ""));
  EXPECT_FALSE(platform::VerifyProgramSignature(program, dir.File("missing.pem"), "发布者"));
  EXPECT_FALSE(platform::VerifyProgramSignature(dir.File("missing.exe"), keyFile, "发布者"));
  EXPECT_FALSE(platform::VerifyProgramSignature(dir.Path(), keyFile, "发布者"));
}

// The build signs update.exe in the program directory, where this suite runs too.
TEST(BuiltUpdater, PassesTheCheckWithTheBuildSettings) {
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::string directory = std::string(self).substr(0, std::string(self).rfind('/'));
  const autostudy::Settings& settings = autostudy::BuildSettings();
  EXPECT_TRUE(platform::VerifyProgramSignature(platform::Utf8ToGbk(directory + "/update.exe"),
                                               settings.publisherKeyFile, settings.publisherName));
}

}  // namespace
