/*
 * Decides whether a server's certificate chain leads to one of the caller's own authorities and
 * names the requested host. Each check builds a fresh store from the PEM text alone, so the
 * system's authorities play no part in the answer. A chain that cannot be parsed gives false.
 */
#include "platform/certificate_check.h"

#include <openssl/pem.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

namespace platform {
namespace {

void FreeInfos(STACK_OF(X509_INFO) * infos) {
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
}

void FreeCertificates(STACK_OF(X509) * certificates) {
  sk_X509_pop_free(certificates, X509_free);
}

// d2i_X509 advances the pointer it is given, so it gets a local copy. The caller owns the result,
// which is null for malformed input.
X509* FromDer(const std::string& der) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  return d2i_X509(nullptr, &bytes, static_cast<long>(der.size()));
}

bool NamesHost(X509* certificate, const std::string& host) {
  // An address in brackets is an IPv6 literal as URLs write it.
  std::string name = host;
  if (name.size() > 2 && name.front() == '[' && name.back() == ']')
    name = name.substr(1, name.size() - 2);
  // Returns a negative value when the name is no IP address, so only 1 counts as a match; other
  // names go on to the host check.
  if (X509_check_ip_asc(certificate, name.c_str(), 0) == 1) return true;
  return X509_check_host(certificate, name.data(), name.size(), 0, nullptr) == 1;
}

}  // namespace

bool AddCertificates(X509_STORE* store, const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  if (!bio) return false;
  std::unique_ptr<STACK_OF(X509_INFO), decltype(&FreeInfos)> infos(
      PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr), &FreeInfos);
  if (!infos) return false;
  int added = 0;
  for (int i = 0; i < sk_X509_INFO_num(infos.get()); ++i) {
    X509* certificate = sk_X509_INFO_value(infos.get(), i)->x509;
    // PEM text may also hold keys or revocation lists, whose entries carry no certificate. A key
    // and two certificates count as 2.
    if (!certificate) continue;
    // A certificate the store already holds is no error.
    X509_STORE_add_cert(store, certificate);
    ++added;
  }
  return added > 0;
}

bool ChainLeadsToCa(const std::vector<std::string>& chain, const std::string& host,
                    const std::string& caPem) {
  if (chain.empty() || caPem.empty()) return false;
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
  if (!store || !AddCertificates(store.get(), caPem)) return false;
  std::unique_ptr<X509, decltype(&X509_free)> leaf(FromDer(chain.front()), &X509_free);
  std::unique_ptr<STACK_OF(X509), decltype(&FreeCertificates)> intermediates(sk_X509_new_null(),
                                                                             &FreeCertificates);
  if (!leaf || !intermediates) return false;
  // chain[0] is the server's own certificate, so the intermediates start at 1.
  for (size_t i = 1; i < chain.size(); ++i) {
    X509* certificate = FromDer(chain[i]);
    // A successful push hands the certificate to the stack; after a failed one it must be freed
    // here. X509_free accepts null.
    if (!certificate || !sk_X509_push(intermediates.get(), certificate)) {
      X509_free(certificate);
      return false;
    }
  }
  // The context borrows the store, leaf and intermediates; declared last, it is destroyed before
  // them.
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                          &X509_STORE_CTX_free);
  if (!context ||
      X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), intermediates.get()) != 1)
    return false;
  X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_SERVER);
  // The context is given no host name, so verification alone would accept a valid certificate
  // issued for another site.
  return X509_verify_cert(context.get()) == 1 && NamesHost(leaf.get(), host);
}

}  // namespace platform
