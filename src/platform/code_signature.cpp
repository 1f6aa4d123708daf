/*
 * Builds and checks a signature block at the end of a program's bytes. SignProgramBytes writes the
 * block front to back, while VerifiedRelease finds it from the end: closing magic, block length,
 * block start, fields and last the signature. Both loop over kFields and share the size constants,
 * so a change to either alters the format on both sides and files signed before no longer verify.
 * Failures come back as an empty string or nullopt, without a reason.
 */
#include "platform/code_signature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>

#include "platform/codepage.h"

namespace platform {
namespace {

constexpr std::string_view kBlockMagic = "ASTSIGN2";
constexpr std::string_view kTrailerMagic = "ASTSIGND";
constexpr size_t kSignatureSize = 64;
constexpr size_t kLengthSize = 4;
// The block's fields, in their order.
constexpr std::string SignedRelease::*kFields[] = {&SignedRelease::signer, &SignedRelease::product,
                                                   &SignedRelease::role, &SignedRelease::version};
// A text longer than this is no name or version but a damaged block.
constexpr size_t kMaxFieldSize = 4096;

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using DigestContextPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Lowest byte first, whatever the machine's byte order: 300 becomes 2C 01 00 00. The four rounds
// must agree with kLengthSize.
void AppendLength(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The caller must make sure that four bytes exist from at onwards. The cast to unsigned char keeps
// bytes of 0x80 and above from being sign-extended into the higher bits.
uint32_t ReadLength(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

KeyPtr ReadKey(std::string_view pem, bool isPrivate) {
  // The BIO reads pem's memory in place, so pem has to stay alive until the key is parsed; the key
  // itself is independent of it.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())),
                                                &BIO_free);
  if (!bio) return KeyPtr(nullptr, &EVP_PKEY_free);
  EVP_PKEY* key = isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                            : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
  KeyPtr result(key, &EVP_PKEY_free);
  // Other key types, such as RSA, end as a null key here, because the fixed signature size and the
  // missing digest in the calls below fit Ed25519.
  if (result && EVP_PKEY_id(result.get()) != EVP_PKEY_ED25519) result.reset();
  return result;
}

// Plain stdio: reading a directory must fail quietly, not throw as a file stream does.
std::optional<std::string> ReadFileBytes(const std::string& pathUtf8) {
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(pathUtf8.c_str(), "rb"),
                                                          &std::fclose);
  if (!file) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  size_t count = 0;
  while ((count = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.append(chunk, count);
  // fread returns 0 at the end of the file and on an error alike; without this test a partly read
  // file would pass as a whole one.
  if (std::ferror(file.get())) return std::nullopt;
  return bytes;
}

}  // namespace

std::string SignProgramBytes(std::string_view payload, std::string_view privateKeyPem,
                             const SignedRelease& release) {
  KeyPtr key = ReadKey(privateKeyPem, true);
  if (!key) return {};

  std::string signedBytes(payload);
  signedBytes += kBlockMagic;
  for (auto field : kFields) {
    const std::string& text = release.*field;
    // VerifiedRelease applies the same limit, so a text accepted here can also be read back. An
    // empty text is fine and takes just its length.
    if (text.size() > kMaxFieldSize) return {};
    AppendLength(signedBytes, static_cast<uint32_t>(text.size()));
    signedBytes += text;
  }
  const size_t blockStart = payload.size();

  DigestContextPtr context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char signature[kSignatureSize];
  size_t signatureSize = sizeof signature;
  // Ed25519 does its own hashing, so the digest argument is null and the message goes in as a
  // whole with one call instead of in pieces.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), signature, &signatureSize,
                     reinterpret_cast<const unsigned char*>(signedBytes.data()),
                     signedBytes.size()) != 1 ||
      signatureSize != kSignatureSize) {
    return {};
  }
  signedBytes.append(reinterpret_cast<const char*>(signature), kSignatureSize);
  // Has to follow the signature, since the length counts it, but not itself or the closing magic.
  // Four empty texts give 8 + 4 * 4 + 64 = 88, the smallest block that VerifiedRelease takes.
  AppendLength(signedBytes, static_cast<uint32_t>(signedBytes.size() - blockStart));
  signedBytes += kTrailerMagic;
  return signedBytes;
}

std::optional<SignedRelease> VerifiedRelease(std::string_view signedBytes,
                                             std::string_view publicKeyPem) {
  const size_t trailerSize = kLengthSize + kTrailerMagic.size();
  const size_t minimumBlock =
      kBlockMagic.size() + std::size(kFields) * kLengthSize + kSignatureSize;
  // The size test comes first because the subtractions from the end below would wrap around on
  // shorter input; the least is 88 + 12 = 100 bytes.
  if (signedBytes.size() < minimumBlock + trailerSize ||
      signedBytes.substr(signedBytes.size() - kTrailerMagic.size()) != kTrailerMagic) {
    return std::nullopt;
  }
  const size_t blockSize = ReadLength(signedBytes, signedBytes.size() - trailerSize);
  // The length is still unchecked input. The upper bound keeps blockStart from wrapping below
  // zero, the lower one keeps the signature from overlapping the magic.
  if (blockSize < minimumBlock || blockSize > signedBytes.size() - trailerSize) {
    return std::nullopt;
  }
  const size_t blockStart = signedBytes.size() - trailerSize - blockSize;
  if (signedBytes.substr(blockStart, kBlockMagic.size()) != kBlockMagic) return std::nullopt;

  // The fields must fill the block up to the signature exactly.
  const size_t signatureStart = blockStart + blockSize - kSignatureSize;
  SignedRelease release;
  size_t at = blockStart + kBlockMagic.size();
  for (auto field : kFields) {
    // at never passes signatureStart, so the remaining room can be computed unsigned without
    // wrapping; each size is compared with that room before at moves on.
    if (signatureStart - at < kLengthSize) return std::nullopt;
    const size_t size = ReadLength(signedBytes, at);
    at += kLengthSize;
    if (size > kMaxFieldSize || size > signatureStart - at) return std::nullopt;
    release.*field = std::string(signedBytes.substr(at, size));
    at += size;
  }
  if (at != signatureStart) return std::nullopt;

  KeyPtr key = ReadKey(publicKeyPem, false);
  DigestContextPtr context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // The message checked runs from byte 0 to signatureStart, the same range that was signed. The
  // fields were parsed before this point, but they leave the function only when the signature
  // holds.
  if (!key || !context ||
      EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestVerify(context.get(),
                       reinterpret_cast<const unsigned char*>(signedBytes.data() + signatureStart),
                       kSignatureSize, reinterpret_cast<const unsigned char*>(signedBytes.data()),
                       signatureStart) != 1) {
    return std::nullopt;
  }
  return release;
}

std::optional<SignedRelease> VerifiedProgramRelease(std::string_view path,
                                                    std::string_view publicKeyPem) {
  // The GBK path is turned into UTF-8 because ReadFileBytes opens names in that encoding. The
  // whole file is held in memory, as the signature covers all of the payload.
  std::optional<std::string> program = ReadFileBytes(GbkToUtf8(path));
  if (!program) return std::nullopt;
  return VerifiedRelease(*program, publicKeyPem);
}

}  // namespace platform
