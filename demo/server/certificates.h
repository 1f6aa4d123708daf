#pragma once

// TLS material for the demo update service: a throw-away CA and a server certificate for
// 127.0.0.1 and localhost signed by it. The tool is told to trust the CA.

#include <string>

namespace autostudy::demo {

// File names written into the target directory.
inline constexpr char kCaFile[] = "ca.pem";
inline constexpr char kServerCertFile[] = "server.pem";
inline constexpr char kServerKeyFile[] = "server-key.pem";

// Creates the directory if needed and writes the three files. The CA's key is never written:
// nobody can sign anything else with it. Empty on success, else what went wrong.
std::string MakeCertificates(const std::string& directory);

}  // namespace autostudy::demo
