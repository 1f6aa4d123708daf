#include "shell/program_services.h"

#include "automation/course_capture.h"
#include "automation/playback_monitor.h"
#include "automation/study_task.h"

namespace autostudy {

ShellServices ProgramServices() {
  ShellServices services;
  services.onResourceResponse = OnResourceResponse;
  services.runStudyTask = RunStudyTask;
  services.monitorTick = MonitorTick;
  return services;
}

}  // namespace autostudy
