#pragma once

// Which server certificates the HTTP stand-ins trust: the system store plus optional extra CA
// certificates (PEM text, held in memory). Validation is always on; no certificate error is
// ever ignored.

#include <curl/curl.h>

#include <string>

namespace platform {

// The extra CA certificates (PEM) for all later connections of the process; empty for none.
// Each program hands over the ones built into it at start.
void SetExtraCaPem(std::string pem);
std::string ExtraCaPem();

// Switches peer and host verification on for a libcurl easy handle and adds the extra CA
// certificates (as set when a connection is made) to the trusted set of its TLS connections.
void ApplyServerTrust(CURL* handle);

}  // namespace platform
