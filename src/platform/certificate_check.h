#pragma once

// Certificate authorities given as PEM text, and the check a browser makes of a server whose
// authority the system store does not hold but the build trusts.

#include <openssl/x509.h>

#include <string>
#include <vector>

namespace platform {

// Adds every certificate of pem to store; false when it holds none or a damaged one.
bool AddCertificates(X509_STORE* store, const std::string& pem);

// True when chain (DER certificates, the server's own first) leads to one of the authorities in
// caPem, is valid now and names host (a DNS name or an IP address). Only caPem is trusted.
bool ChainLeadsToCa(const std::vector<std::string>& chain, const std::string& host,
                    const std::string& caPem);

}  // namespace platform
