#pragma once

// The start-up sequence that runs once the main window exists.

namespace autostudy {

struct AppContext;

inline constexpr char kProgramVersion[] = "1.1.4";
inline constexpr char kProductTitle[] = "Quillora全自动学习工具";

// On the GUI thread, in this order: empties the captured data; sets the version, title and update
// service address; runs the update check (which may end the process); deploys and initialises
// the kit; opens the browser into browserHostWindow (the frame "外形框1") at the site's start
// page; registers the browser handlers; logs "Quillora,启动就绪". Failures of the kit leave the
// placeholders in place and are not reported.
void OnMainWindowCreated(AppContext& context, void* browserHostWindow);

}  // namespace autostudy
