#pragma once

// The version check that opens every start of the main program.

#include <string>
#include <string_view>

#include "updateprotocol/update_protocol.h"  // CompareVersionText

namespace autostudy {
struct AppContext;
}

namespace updateclient {

enum class UpdateCheckResult {
  kGoOn,       // the window caption and the log show the version; start-up continues
  kEndProgram  // the program must end now (after starting the updater, when there was one)
};

struct UpdateCheckOutcome {
  UpdateCheckResult result;
  // Why the program ends and what to check, one line for the user; empty when it goes on.
  std::string endReason;
};

// Asks the update service for this product's version. Equal versions (or a newer one without a
// usable updater) set the caption and the log line to the title, " V" and the version; a newer
// version with a signed updater present starts it with the product title; a missing updater is
// downloaded first. Everything else ends the program silently.
UpdateCheckOutcome RunUpdateCheck(autostudy::AppContext& context);

// RunUpdateCheck, then, when it asks for it, the end of the process with exit code 0 after the
// reason has gone to the standard error stream.
void CheckForUpdate(autostudy::AppContext& context);

}  // namespace updateclient
