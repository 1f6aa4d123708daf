#pragma once

// The version check that opens every start of the main program.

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

// Asks the update service for this product's version. Equal versions (or a newer one without a
// usable updater) set the caption and the log line to the title, " V" and the version; a newer
// version with a signed updater present starts it with the product title; a missing updater is
// downloaded first. Everything else ends the program silently.
UpdateCheckResult RunUpdateCheck(autostudy::AppContext& context);

// RunUpdateCheck, then the end of the process with exit code 0 when it asks for it.
void CheckForUpdate(autostudy::AppContext& context);

}  // namespace updateclient
