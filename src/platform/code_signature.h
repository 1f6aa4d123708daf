#pragma once

// Program signatures (stand-in for Authenticode and its trust verification): a signature block
// appended to a program file. Layout after the unchanged payload:
//
//   "ASTSIGN2" | four fields, each a length (u32 LE) and UTF-8 text: signer name, product title,
//   role, version | Ed25519 signature (64 bytes)
//   | block length (u32 LE, from the first magic through the signature) | "ASTSIGND"
//
// The signature covers everything before it: the payload, the first magic and the four fields,
// so a signed file says which publisher made it, for which product, as which program and in
// which version. Blocks of any other layout (the older signer-only "ASTSIGN1" too) are refused.
// The block sits behind the program's own bytes, so the program runs unchanged.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What a signature block binds to its program (UTF-8 texts).
struct SignedRelease {
  std::string signer;
  std::string product;
  std::string role;  // "program" or "updater"
  std::string version;
  bool operator==(const SignedRelease&) const = default;
};

// payload followed by a signature block for release, made with the Ed25519 private key in
// privateKeyPem; empty when the key cannot be used or a text is too long.
std::string SignProgramBytes(std::string_view payload, std::string_view privateKeyPem,
                             const SignedRelease& release);

// The release of bytes that end in an intact signature block whose signature verifies with the
// Ed25519 public key in publicKeyPem; nullopt otherwise.
std::optional<SignedRelease> VerifiedRelease(std::string_view signedBytes,
                                             std::string_view publicKeyPem);

// VerifiedRelease of a program file (GBK path); nullopt when it cannot be read.
std::optional<SignedRelease> VerifiedProgramRelease(std::string_view path,
                                                    std::string_view publicKeyPem);

}  // namespace platform
