#pragma once

// The version check that opens every start of the main program.

#include <string>
#include <string_view>

#include "appcore/shell_services.h"
#include "updateprotocol/update_protocol.h"  // CompareVersionText

namespace autostudy {
struct AppContext;
}

namespace updateclient {

using autostudy::UpdateCheckOutcome;

// Asks the update service for this product's version; a missing updater is fetched first and
// the check goes on. A newer version that the updater saved earlier (beside this program or in
// the user's data folder) is started instead, with the hand-over mark, while the service offers
// it or a newer one; one the service no longer offers is noted once in the log and this program
// goes on. Equal versions (or a newer one without a usable updater) set the caption and the log
// line to the title, " V" and the version, and start-up goes on; a newer version with a signed
// updater present starts it with the product title and the running version, and hands over.
// Every answer that is no usable version, and a failed fetch, ends with the reason (for the
// terminal and for the box).
UpdateCheckOutcome RunUpdateCheck(autostudy::AppContext& context);

}  // namespace updateclient
