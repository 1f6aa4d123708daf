#pragma once

#include <chrono>
#include <string>

#include "server/conventions.h"
#include "server/faults.h"

namespace autostudy::demo {

// The longest silent track, enough for a lecture of an hour.
inline constexpr int kMaxTrackSeconds = 3600;

struct ServerOptions {
  int sitePort = 8480;    // 0: any free port
  int updatePort = 8443;  // 0: any free port
  std::string certFile;
  std::string keyFile;
  std::string offerVersion = "1.1.4";
  bool quoteEntities = false;  // the product's section with &quot; instead of quotes
  std::string newProgramPath;  // served at download/new-program
  std::string updaterPath;     // served at download/update.exe
  int trackSeconds = 5;        // length of the silent video track
  // How long the practice API takes to answer, as a real platform's would (no flag: tests set it).
  std::chrono::milliseconds practiceDelay{300};
  int courses = 0;  // 0: the fixed demo training; else a generated one of that many courses
  SiteConventions conventions;
  FaultOptions faults;
};

}  // namespace autostudy::demo
