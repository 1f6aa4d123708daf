/*
 * Generates a CA and a server certificate with P-256 keys and writes them out as PEM files.
 * MakeCertificates makes the CA first, because the server certificate takes its issuer name and
 * authority key identifier from it. MakeCertificate fills in and signs one certificate, and
 * AddExtension adds its extensions from OpenSSL's text syntax. The unique_ptr aliases free keys
 * and certificates on early returns too, and a failure reaches the caller as a message.
 */
#include "server/certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace autostudy::demo {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

constexpr long kValiditySeconds = 365L * 24 * 3600;

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The values hash and keyid are worked out from these certificates: hash from the subject's
  // public key, keyid from the issuer's key identifier. Those must already be set when such an
  // extension is added.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension) return false;
  // X509_add_ext stores a copy, so the extension is freed here whether or not it was added.
  const bool added = X509_add_ext(cert, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// A certificate for key with the given common name, signed by issuerKey (the issuer's
// certificate, or null for a self-signed one).
Cert MakeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                     bool isCa) {
  Cert cert(X509_new());
  if (!cert) return nullptr;
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) return nullptr;
  // BN_bin2bn reads big-endian, so this is the top byte: 0xFF becomes 0x7F, and the DER form needs
  // no extra leading zero byte.
  serial[0] &= 0x7F;  // serial numbers are positive
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  const bool serialSet = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
  BN_free(number);
  X509_NAME* name = X509_get_subject_name(cert.get());
  // Version numbers start at 0, so 2 means X.509 v3, which extensions require. Starting an hour
  // back keeps the certificate valid for a client whose clock runs a little slow.
  if (!serialSet || X509_set_version(cert.get(), 2) != 1 ||
      !X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) ||
      !X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValiditySeconds) ||
      X509_set_pubkey(cert.get(), key) != 1 ||
      X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char*>("autostudy demo"), -1, -1,
                                 0) != 1 ||
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                                 0) != 1) {
    return nullptr;
  }
  X509* signer = issuer ? issuer : cert.get();
  if (X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) != 1) return nullptr;
  const bool extended =
      isCa ? AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
                 AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign") &&
                 AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash")
           : AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE") &&
                 AddExtension(cert.get(), signer, NID_key_usage,
                              "critical,digitalSignature,keyEncipherment") &&
                 AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
                 AddExtension(cert.get(), signer, NID_subject_alt_name,
                              "IP:127.0.0.1,DNS:localhost") &&
                 AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  // The signature covers the extensions, so signing comes last. X509_sign returns the signature's
  // length, hence the test for zero or less.
  if (!extended || X509_sign(cert.get(), issuerKey, EVP_sha256()) <= 0) return nullptr;
  return cert;
}

bool WritePem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
  // Keys are readable by their owner only.
  const mode_t oldMask = umask(key ? 077 : 022);
  // fopen asks for mode 0666, so a newly created key file gets 0600 and a certificate 0644. The
  // mask belongs to the whole process and is put back at once.
  FILE* file = std::fopen(path.c_str(), "w");
  umask(oldMask);
  if (!file) return false;
  const bool written =
      key ? PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1
          : PEM_write_X509(file, cert) == 1;
  // fclose flushes the buffer, so a full disk may show up only here. It runs first so that the
  // file is closed even after a failed write.
  return std::fclose(file) == 0 && written;
}

}  // namespace

std::string MakeCertificates(const std::string& directory) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) return "cannot create " + directory + ": " + error.message();
  Key caKey(EVP_EC_gen("P-256"));
  Key serverKey(EVP_EC_gen("P-256"));
  if (!caKey || !serverKey) return "cannot generate keys";
  Cert ca = MakeCertificate(caKey.get(), "autostudy demo CA", nullptr, caKey.get(), true);
  if (!ca) return "cannot make the CA certificate";
  Cert server = MakeCertificate(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), false);
  if (!server) return "cannot make the server certificate";
  const std::filesystem::path dir(directory);
  if (!WritePem(dir / kCaFile, ca.get(), nullptr) ||
      !WritePem(dir / kServerCertFile, server.get(), nullptr) ||
      !WritePem(dir / kServerKeyFile, nullptr, serverKey.get())) {
    return "cannot write the certificate files into " + directory;
  }
  return {};
}

}  // namespace autostudy::demo
