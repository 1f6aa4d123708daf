#pragma once

// Keeps the computer awake while the program works unattended: the desktop's idle inhibitor on
// the session bus (the portal, else the screen saver, else the GNOME session manager) and
// logind's idle-sleep lock on the system bus.

#include <QThread>
#include <functional>
#include <mutex>
#include <string>

namespace autostudy {

class SleepInhibitorWorker;

// Holds the inhibitors while more Holds than Releases have been made. Any thread may call: the
// calls to the services go out from a thread of the inhibitor's own, each bounded in time, so
// that neither the GUI thread nor the task ever waits for the desktop. A service that is absent
// or refuses is passed over; when none takes the inhibitor, report gets one line (GBK) on that
// thread.
class SleepInhibitor final {
 public:
  explicit SleepInhibitor(std::function<void(const std::string& line)> report);
  // Releases what is held.
  ~SleepInhibitor();
  SleepInhibitor(const SleepInhibitor&) = delete;
  SleepInhibitor& operator=(const SleepInhibitor&) = delete;

  void Hold();
  void Release();

 private:
  QThread thread_;
  std::once_flag started_;
  SleepInhibitorWorker* worker_;  // lives on thread_ from the first Hold, deleted as it finishes
};

}  // namespace autostudy
