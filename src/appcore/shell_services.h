#pragma once

// The entry points of the other modules that the shell calls, and the one the automation calls
// back: the update check, the kit's deployment and exports, the automation's handlers, the
// desktop notifications. main() fills them in; tests put recorders in. Each default does
// nothing, which is how the program behaves without the module: no update check, DaTa beside the
// program, no kept log, no kit (the browser stays the placeholder), no capture, task or monitor,
// no notifications, nothing keeps the computer awake.

#include <functional>
#include <string>

#include "kitapi/kit_interface.h"
#include "platform/result.h"

namespace autostudy {

struct AppContext;

// What the update check leaves the start-up to do.
struct UpdateCheckOutcome {
  enum class Next {
    kGoOn,         // the caption and the log show the version
    kHandedOver,   // update.exe has been started for a newer version: no failure
    kCannotStart,  // the program cannot go on; the user must learn why
  };
  Next next = Next::kGoOn;
  // Why the program ends and what to check, one line for the terminal (GBK); empty when it
  // goes on.
  std::string endReason;
  // The same for the message box, in the program's own language (GBK).
  std::string boxText;
};

struct ShellServices {
  // Sets the window caption when start-up goes on.
  std::function<UpdateCheckOutcome(AppContext&)> checkForUpdate = [](AppContext&) {
    return UpdateCheckOutcome{};
  };
  // The data folder for the program directory; by default DaTa beside the program.
  std::function<platform::Result<std::string>(const std::string& programDirectory)>
      chooseDataDirectory = [](const std::string& programDirectory) {
        return platform::Result<std::string>::Success(programDirectory + "/DaTa");
      };
  // Starts the kept log file in the data folder (set by then).
  std::function<void(AppContext&)> keepLog = [](AppContext&) {};
  // Writes and loads the kit once per process; an empty directory does nothing after that.
  std::function<void(AppContext&, std::string& directory)> deployKit = [](AppContext&,
                                                                          std::string&) {};
  // The kit's exports "yisinwebview_init" and "yisinwebview_open".
  std::function<browser::InitExport> initKit = [](int, const void*, int, browser::KitObject**,
                                                  browser::KitEvents**, const char*) { return 0; };
  std::function<browser::OpenExport> openKit =
      [](void*, const char*, const browser::BrowserOpenOptions*) -> browser::Browser* {
    return nullptr;
  };

  // Course data capture: every response the kit intercepts.
  std::function<void(AppContext&, int, const std::string& address, const std::string& request,
                     const std::string& headers, const std::string& base64Body)>
      onResourceResponse = [](AppContext&, int, const std::string&, const std::string&,
                              const std::string&, const std::string&) {};
  // The study task, run on its own worker thread.
  std::function<void(AppContext&)> runStudyTask = [](AppContext&) {};
  // The playback monitor, every tick of "时钟_监视".
  std::function<void(AppContext&)> monitorTick = [](AppContext&) {};

  // Shows a desktop notification with a GBK text; any thread, never waits for the desktop.
  std::function<void(const std::string& text)> notifyUser = [](const std::string&) {};
  // A task begins (true) or has ended (false): the computer is kept awake while more have begun
  // than ended. Any thread; never waits for the desktop.
  std::function<void(bool working)> keepAwake = [](bool) {};
};

}  // namespace autostudy
