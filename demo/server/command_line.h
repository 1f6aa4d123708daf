#pragma once

// The server's command line.

#include <string>
#include <vector>

#include "server/server_options.h"

namespace autostudy::demo {

struct CommandLine {
  enum class Mode { kServe, kMakeCerts, kHelp, kError };
  Mode mode = Mode::kServe;
  ServerOptions options;
  std::string certDirectory;  // for kMakeCerts
  std::string error;          // for kError
};

// args without the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

extern const char kUsage[];

}  // namespace autostudy::demo
