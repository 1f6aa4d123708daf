#pragma once

// The main program's process-wide state: one object, created before the window and never
// destroyed while the process runs. Procedures take it; tests make their own.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "appcore/clock.h"
#include "appcore/course_page.h"
#include "appcore/download_tasks.h"
#include "appcore/log_file.h"
#include "appcore/main_window_model.h"
#include "appcore/shell_services.h"
#include "appcore/study_state.h"
#include "kitapi/kit_interface.h"
#include "settings/settings.h"

namespace autostudy {

struct AppContext {
  AppContext(Settings settings, std::string programDirectory, std::shared_ptr<Clock> clock)
      : settings(std::move(settings)),
        programDirectory(std::move(programDirectory)),
        clock(std::move(clock)) {}

  const Settings settings;
  // The directory of the running executable, without a trailing "/".
  const std::string programDirectory;
  const std::shared_ptr<Clock> clock;
  // The other modules' entry points; filled in before the window is created, then only read.
  ShellServices services;

  // Fixed values, set by the start-up sequence.
  std::string programVersion;
  std::string productTitle;
  std::string updateServiceAddress;
  std::string dataDirectory;
  int programCodePage = 936;

  MainWindowModel window;
  // Every log line's kept copy, opened in the data folder once that is known.
  LogFile logFile;

  // The browser kit's objects: placeholders until the kit answers.
  browser::BrowserOpenOptions browserOpenOptions;
  browser::KitRef<browser::Browser> browser{std::make_shared<browser::PlaceholderBrowser>()};
  browser::KitRef<browser::KitObject> kitObject{std::make_shared<browser::PlaceholderKitObject>()};
  browser::KitRef<browser::KitEvents> kitEvents{std::make_shared<browser::PlaceholderKitEvents>()};

  // Kit deployment: done once per process; names of the files released so far.
  bool kitDeployed = false;
  std::set<std::string> releasedFiles;
  std::mutex releasedFilesLock;

  StudyStore study;
  // Every response the site's pages received: while none arrives, the site is down, which is no
  // course's fault.
  std::atomic<std::uint64_t> siteResponses{0};

  std::atomic<std::int32_t> taskRunning{0};
  std::atomic<std::int32_t> stopRequested{0};
  std::atomic<std::int32_t> startedOnProjectPage{0};
  std::atomic<std::int32_t> courseFinished{0};
  // The page the monitor's readings belong to; CourseFinished counts only for the page shown.
  CoursePage coursePage;
  // Set while a monitor tick runs on its worker: the timer skips a tick rather than overlap one.
  std::atomic<bool> monitorTickRunning{false};

  // Background downloads (the missing updater), with their lock.
  DownloadTasks downloadTasks;
};

}  // namespace autostudy
