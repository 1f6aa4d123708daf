#include "platform/tls_trust.h"

#include <openssl/ssl.h>

#include <mutex>
#include <string>

#include "platform/certificate_check.h"

namespace platform {
namespace {

std::mutex trustMutex;

// Never destroyed: a transfer may still connect while the process ends.
std::string& ExtraCaPemLocked() {
  static auto* pem = new std::string;
  return *pem;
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
