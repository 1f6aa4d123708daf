/*
 * Makes Ed25519 key pairs as PEM text and appends signature blocks to payloads, so that tests can
 * sign program bytes with keys of their own. The current layout is left to
 * platform::SignProgramBytes, while the older one is built here by hand. Keys pass from generation
 * to signing only as PEM, and a failed key generation or old-format signing shows as empty text.
 */
#include "signing_keys.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/code_signature.h"

namespace testsigning {
namespace {

std::string PemOf(EVP_PKEY* key, bool isPrivate) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  const int written =
      isPrivate ? PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                : PEM_write_bio_PUBKEY(bio.get(), key);
  if (written != 1) return {};
  char* data = nullptr;
  // data points into the BIO's own memory, so the text is copied out before bio is freed.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

void AppendLength(std::string& out, uint32_t value) {
  // Lowest byte first: 300 is 0x12C and becomes 2C 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

KeyPair GenerateKeyPair() {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
  if (!key) return {};
  return {PemOf(key.get(), true), PemOf(key.get(), false)};
}

std::string ProductTitleUtf8() {
  return reinterpret_cast<const char*>(u8"Quillora全自动学习工具");
}

platform::SignedRelease ProgramRelease(std::string version) {
  return {"tervane", ProductTitleUtf8(), "program", std::move(version)};
}

platform::SignedRelease UpdaterRelease() {
  return {"tervane", ProductTitleUtf8(), "updater", "1.1.4"};
}

std::string Signed(std::string_view payload, const KeyPair& key,
                   const platform::SignedRelease& release) {
  return platform::SignProgramBytes(payload, key.privatePem, release);
}

std::string OldFormatSigned(std::string_view payload, const KeyPair& key,
                            std::string_view signerName) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(key.privatePem.data(), static_cast<int>(key.privatePem.size())), &BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> privateKey(
      PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  std::string bytes(payload);
  bytes += "ASTSIGN1";
  AppendLength(bytes, static_cast<uint32_t>(signerName.size()));
  bytes += signerName;
  unsigned char signature[64];
  size_t size = sizeof signature;
  // Ed25519 takes no separate digest, so the digest argument is null and the whole message is
  // signed in one call.
  if (!privateKey || !context ||
      EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, privateKey.get()) != 1 ||
      EVP_DigestSign(context.get(), signature, &size,
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1) {
    return {};
  }
  bytes.append(reinterpret_cast<const char*>(signature), size);
  // Counts what follows the payload so far, without this field and the end marker: for a 7-byte
  // name 8 + 4 + 7 + 64 = 83.
  AppendLength(bytes, static_cast<uint32_t>(bytes.size() - payload.size()));
  return bytes + "ASTSIGND";
}

}  // namespace testsigning
