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

// Asks the update service for this product's version. Equal versions (or a newer one without a
// usable updater) set the caption and the log line to the title, " V" and the version, and
// start-up goes on; a newer version with a signed updater present starts it with the product
// title and hands over. A missing updater is downloaded first, and the program must then be
// started again; that, and every answer that is no usable version, ends with the reason.
UpdateCheckOutcome RunUpdateCheck(autostudy::AppContext& context);

}  // namespace updateclient
