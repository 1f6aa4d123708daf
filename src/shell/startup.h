#pragma once

// The start-up sequence that runs once the main window exists.

namespace autostudy {

struct AppContext;

inline constexpr char kProgramVersion[] = "1.1.4";
inline constexpr char kProductTitle[] = "Quillora全自动学习工具";

// The exit status of a start that could not go on.
inline constexpr int kStartFailedStatus = 1;

// On the GUI thread, in this order: empties the captured data; sets the version, title and update
// service address; runs the update check; chooses the data folder; deploys and initialises the
// kit; opens the browser into browserHostWindow (the frame "外形框1") at the site's start page;
// registers the browser handlers; logs "Quillora,启动就绪". Failures of the kit leave the
// placeholders in place and are not reported.
// The process ends here when the update check hands over to update.exe (status 0), or when the
// check or the data folder does not let start-up go on (kStartFailedStatus, after a box where
// there is a screen); either way one line on the standard error stream says why.
void OnMainWindowCreated(AppContext& context, void* browserHostWindow);

}  // namespace autostudy
