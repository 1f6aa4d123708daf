#pragma once

// Which server certificates the HTTP stand-ins trust: the system store plus one optional extra
// CA file (PEM). Validation is always on; no certificate error is ever ignored.

#include <curl/curl.h>

#include <string>

namespace platform {

// The extra CA file for all later connections of the process; empty for none. Each program sets
// its settings' CA file at start.
void SetExtraCaFile(std::string path);
std::string ExtraCaFile();

// Switches peer and host verification on for a libcurl easy handle and adds the extra CA file
// (as set when a connection is made) to the trusted set of its TLS connections.
void ApplyServerTrust(CURL* handle);

}  // namespace platform
