#include "appcore/activity_log.h"

#include "appcore/app_context.h"
#include "appcore/date_time.h"

namespace autostudy {

void AddLogLine(AppContext& context, const std::string& message) {
  const std::string time = FormatDateTime(CurrentDateTime(), "", "hh:mm:ss", true, 0);
  context.window.PrependLogText(" [ " + time + " ] " + message + "\r\n");
}

}  // namespace autostudy
