#include "platform/tls_trust.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>
#include <string>

namespace platform {
namespace {

std::mutex trustMutex;

// Never destroyed: a transfer may still connect while the process ends.
std::string& ExtraCaFileLocked() {
  static auto* file = new std::string;
  return *file;
}

// Runs when libcurl has set up a connection's TLS context with the system store; the extra CA
// file joins that store. A named file that cannot be read fails the connection rather than
// quietly trusting less than the build intended.
CURLcode AddExtraCa(CURL*, void* sslContext, void*) {
  std::string path = ExtraCaFile();
  if (path.empty()) return CURLE_OK;
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  return X509_STORE_load_file(store, path.c_str()) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

}  // namespace

void SetExtraCaFile(std::string path) {
  std::lock_guard lock(trustMutex);
  ExtraCaFileLocked() = std::move(path);
}

std::string ExtraCaFile() {
  std::lock_guard lock(trustMutex);
  return ExtraCaFileLocked();
}

void ApplyServerTrust(CURL* handle) {
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  // The store is built per connection so that a changed extra CA file takes effect at once.
  curl_easy_setopt(handle, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, AddExtraCa);
}

}  // namespace platform
