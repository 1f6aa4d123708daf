#pragma once

// Publisher keys made for one test run, and signed copies of program files.

#include <string>
#include <string_view>

#include "platform/code_signature.h"

namespace testsigning {

struct KeyPair {
  std::string privatePem;
  std::string publicPem;
};

// A fresh Ed25519 key pair; empty texts when OpenSSL refuses.
KeyPair GenerateKeyPair();

// The product title as signature blocks carry it (UTF-8).
std::string ProductTitleUtf8();

// What the publisher "tervane" signs: this product's main program in a version, or update.exe.
platform::SignedRelease ProgramRelease(std::string version);
platform::SignedRelease UpdaterRelease();

// payload with a signature block by key for release.
std::string Signed(std::string_view payload, const KeyPair& key,
                   const platform::SignedRelease& release);

// payload with a block in the older layout that carried the signer name only ("ASTSIGN1"),
// signed correctly by key.
std::string OldFormatSigned(std::string_view payload, const KeyPair& key,
                            std::string_view signerName);

}  // namespace testsigning
