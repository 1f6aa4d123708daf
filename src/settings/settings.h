#pragma once

#include <string>

namespace autostudy {

// The values a build chooses: addresses of the site and the update service, and what the
// updater's signature must carry. Texts are GBK like every program text. The trust anchors are
// the files' contents, built in, so the programs work from any folder.
struct Settings {
  std::string siteAddress;             // HTTP or HTTPS, ends in "/"
  std::string updateServiceBase;       // ends in "/"
  std::string updaterDownloadAddress;  // HTTPS, last segment "update.exe"
  std::string publisherName;           // signer name the updater must carry
  std::string publisherKeyPem;         // the publisher's Ed25519 public key (PEM)
  std::string caPem;                   // extra trusted CA certificates (PEM), empty for none
};

// The settings this build was configured with.
const Settings& BuildSettings();

}  // namespace autostudy
