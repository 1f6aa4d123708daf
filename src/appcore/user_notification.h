#pragma once

#include <string>

namespace autostudy {

struct AppContext;

// Tells the user what they need to know without watching the window (the task ended, it waits
// for them, it gave a course up): a desktop notification where the shell can show one, nothing
// otherwise. text is GBK, short, in the style of the log. Callable from any thread; returns at
// once.
void NotifyUser(AppContext& context, const std::string& text);

}  // namespace autostudy
