#include "shell/program_services.h"

#include "appcore/activity_log.h"
#include "appcore/app_context.h"
#include "appcore/data_location.h"
#include "automation/course_capture.h"
#include "automation/playback_monitor.h"
#include "automation/study_task.h"
#include "browser/kit_binding.h"
#include "browser/kit_deployment.h"
#include "shell/desktop_notifier.h"
#include "shell/sleep_inhibitor.h"
#include "updateclient/update_check.h"

namespace autostudy {

ShellServices ProgramServices(DesktopNotifier& notifier, SleepInhibitor& inhibitor) {
  ShellServices services;
  services.checkForUpdate = updateclient::RunUpdateCheck;
  services.chooseDataDirectory = [](const std::string& programDirectory) {
    return ChooseDataDirectory(programDirectory, platform::EnvironmentDataHomes());
  };
  services.keepLog = [](AppContext& context) {
    KeepLogFiles(context, context.dataDirectory + "/logs");
  };
  services.deployKit = DeployKit;
  services.initKit = CallKitInit;
  services.openKit = CallKitOpen;
  services.onResourceResponse = OnResourceResponse;
  services.runStudyTask = RunStudyTask;
  services.monitorTick = OnMonitorTimer;
  services.notifyUser = [&notifier](const std::string& text) { notifier.Show(text); };
  services.keepAwake = [&inhibitor](bool working) {
    if (working) {
      inhibitor.Hold();
    } else {
      inhibitor.Release();
    }
  };
  return services;
}

}  // namespace autostudy
