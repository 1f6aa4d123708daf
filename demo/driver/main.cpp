// autostudy-driver: the main program exactly as autostudy runs it, with a driver on top that
// shows the activity log on stdout and works the start button as a user would. For the demo
// command and the end-to-end tests; never installed.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "demo/driver/driver_options.h"
#include "demo/driver/driver_session.h"
#include "settings/settings.h"
#include "shell/main_program.h"

using namespace autostudy;
using namespace autostudy::driver;

namespace {

std::atomic<DriverPhase> phase{DriverPhase::kStartingUp};

// The main program never shuts its threads down in order, so the driver ends the process itself.
[[noreturn]] void End(int code, const std::string& message) {
  std::cout.flush();
  if (!message.empty()) std::cerr << "autostudy-driver: " << message << std::endl;
  _exit(code);
}

// Start-up ends the process with std::exit when the update check or the data folder does not
// let it go on.
void OnExitDuringStartUp() {
  if (phase == DriverPhase::kStartingUp) {
    End(3,
        "the program ended during start-up: the update check ends it when the update service "
        "cannot be reached or answers no usable version, and after starting update.exe for a "
        "newer one or a newer version saved earlier; start-up also ends without a data folder "
        "it can write");
  }
}

void StartWatchdog(int seconds) {
  std::thread([seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    End(1, "timed out after " + std::to_string(seconds) + " s: " + DescribePhase(phase));
  }).detach();
}

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const ParsedDriverCommandLine line =
      ParseDriverCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (line.helpRequested) {
    std::cout << DriverUsage();
    return 0;
  }
  if (!line.options) {
    std::cerr << "autostudy-driver: " << line.error << '\n' << DriverUsage();
    return 2;
  }
  const DriverOptions options = *line.options;

  if (!HasDisplay()) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::atexit(OnExitDuringStartUp);
  if (options.timeoutSeconds > 0) StartWatchdog(options.timeoutSeconds);

  // Qt sees no driver flags; QApplication keeps the references for its whole life.
  static int qtArgc = 1;
  static char* qtArgv[] = {argv[0], nullptr};
  RunMainProgram(qtArgc, qtArgv, DriverSettings(options, BuildSettings()),
                 [&options](AppContext& context, MainWindowView& view) {
                   // Lives as long as the process, which the session ends.
                   auto* session = new DriverSession(options, context, view, std::cout, phase, End);
                   session->Begin();
                 });
  End(1, "the main program's event loop ended before the task did");
}
