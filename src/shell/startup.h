#pragma once

// The start-up sequence that runs once the main window exists.

namespace autostudy {

struct AppContext;

// The build's version, so that the program says the version it is packaged and signed as.
inline constexpr char kProgramVersion[] = AUTOSTUDY_PROGRAM_VERSION;
inline constexpr char kProductTitle[] = "Quillora全自动学习工具";
// The installed program's file name, which is also its desktop entry's and its window class.
inline constexpr char kProgramName[] = "autostudy";

// The box of a start that finds no data folder it can write (GBK).
inline constexpr char kNoDataFolderText[] =
    "无法写入数据文件夹，请确认程序文件夹或个人数据文件夹可以写入！";

// The exit status of a start that could not go on.
inline constexpr int kStartFailedStatus = 1;

// On the GUI thread, in this order: empties the captured data; sets the version, title and update
// service address; runs the update check; chooses the data folder; deploys and initialises the
// kit; opens the browser into browserHostWindow (the frame "外形框1") at the site's start page;
// registers the browser handlers; logs "Quillora,启动就绪". Failures of the kit leave the
// placeholders in place and are not reported.
// The process ends here when the update check hands over to update.exe or to a saved newer
// version (status 0), or when the check or the data folder does not let start-up go on
// (kStartFailedStatus, after a box in Chinese titled "信息：" where there is a screen); either
// way one line in English on the standard error stream says why.
void OnMainWindowCreated(AppContext& context, void* browserHostWindow);

}  // namespace autostudy
