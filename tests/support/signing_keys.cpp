#include "signing_keys.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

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
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

}  // namespace

KeyPair GenerateKeyPair() {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
  if (!key) return {};
  return {PemOf(key.get(), true), PemOf(key.get(), false)};
}

std::string Signed(std::string_view payload, const KeyPair& key, std::string_view signerName) {
  return platform::SignProgramBytes(payload, key.privatePem, signerName);
}

}  // namespace testsigning
