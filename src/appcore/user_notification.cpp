/*
 * Passes the text on to the notification function in the context's services.
 */
#include "appcore/user_notification.h"

#include "appcore/app_context.h"

namespace autostudy {

void NotifyUser(AppContext& context, const std::string& text) {
  context.services.notifyUser(text);
}

}  // namespace autostudy
