#pragma once

// Program signatures (stand-in for Authenticode and its trust verification): a signature block
// appended to a program file. Layout after the unchanged payload:
//
//   "ASTSIGN1" | name length (u32 LE) | signer name (UTF-8) | Ed25519 signature (64 bytes)
//   | block length (u32 LE, from the first magic through the signature) | "ASTSIGND"
//
// The signature covers everything before it: the payload, the first magic, the name length and
// the name. The block sits behind the program's own bytes, so the program runs unchanged.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// payload followed by a signature block made with the Ed25519 private key in privateKeyPem and
// the signer name (UTF-8); empty when the key cannot be used.
std::string SignProgramBytes(std::string_view payload, std::string_view privateKeyPem,
                             std::string_view signerNameUtf8);

// The signer name (UTF-8) of bytes that end in an intact signature block whose signature
// verifies with the Ed25519 public key in publicKeyPem; nullopt otherwise.
std::optional<std::string> VerifiedSigner(std::string_view signedBytes,
                                          std::string_view publicKeyPem);

// The whole check of a program file: it carries a valid signature by the key in publicKeyFile,
// and the signer's name equals publisherName. Paths and the name are GBK texts.
bool VerifyProgramSignature(std::string_view path, std::string_view publicKeyFile,
                            std::string_view publisherName);

}  // namespace platform
