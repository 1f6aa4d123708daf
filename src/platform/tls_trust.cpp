#include "platform/tls_trust.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>
#include <string>

namespace platform {
namespace {

std::mutex trustMutex;

// Never destroyed: a transfer may still connect while the process ends.
std::string& ExtraCaPemLocked() {
  static auto* pem = new std::string;
  return *pem;
}

void FreeInfos(STACK_OF(X509_INFO) * infos) {
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
}

// Adds every certificate of pem to store; false when it holds none or a damaged one.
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
    if (!certificate) continue;
    // A certificate the system store already holds is no error.
    X509_STORE_add_cert(store, certificate);
    ++added;
  }
  return added > 0;
}

// Runs when libcurl has set up a connection's TLS context with the system store; the extra
// certificates join that store. Extra certificates that cannot be read fail the connection
// rather than quietly trusting less than the program was built with.
CURLcode AddExtraCa(CURL*, void* sslContext, void*) {
  std::string pem = ExtraCaPem();
  if (pem.empty()) return CURLE_OK;
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  return AddCertificates(store, pem) ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

}  // namespace

void SetExtraCaPem(std::string pem) {
  std::lock_guard lock(trustMutex);
  ExtraCaPemLocked() = std::move(pem);
}

std::string ExtraCaPem() {
  std::lock_guard lock(trustMutex);
  return ExtraCaPemLocked();
}

void ApplyServerTrust(CURL* handle) {
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  // The store is built per connection so that changed extra certificates take effect at once.
  curl_easy_setopt(handle, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, AddExtraCa);
}

}  // namespace platform
