#pragma once

// Publisher keys made for one test run, and signed copies of program files.

#include <string>
#include <string_view>

namespace testsigning {

struct KeyPair {
  std::string privatePem;
  std::string publicPem;
};

// A fresh Ed25519 key pair; empty texts when OpenSSL refuses.
KeyPair GenerateKeyPair();

// payload with a signature block by key and signer name (UTF-8).
std::string Signed(std::string_view payload, const KeyPair& key, std::string_view signerName);

}  // namespace testsigning
