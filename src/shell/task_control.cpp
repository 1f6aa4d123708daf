#include "shell/task_control.h"

#include "appcore/activity_log.h"
#include "appcore/app_context.h"
#include "appcore/worker_thread.h"
#include "browser/browser_host.h"
#include "shell/lifecycle.h"
#include "weblib/text.h"

namespace autostudy {

void OnStartClicked(AppContext& context) {
  if (context.taskRunning.load() == 1) return;
  context.window.SetStatusText("正在执行");
  context.window.SetStartEnabled(false);
  context.taskRunning.store(1);
  // A stop clicked while the previous task was ending must not end this one.
  context.stopRequested.store(0);
  RegisterBrowserHandlers(context);

  context.startedOnProjectPage.store(0);
  const std::string siteAddress = context.settings.siteAddress;
  const std::string shownAddress = context.browser->CurrentAddress();
  if (weblib::FindText(shownAddress, siteAddress + "usercenter/projectDtail") != -1) {
    context.startedOnProjectPage.store(1);
  } else if (shownAddress.empty()) {
    // Nothing has been loaded yet: the task needs the signed-in start page.
    context.browser->Navigate(siteAddress + "usercenter/index");
  }
  AddLogLine(context, "Quillora,启动就绪 初始化数据" + context.browser->CurrentAddress());

  // The computer stays awake from here until the task's thread has ended, however it ends.
  const auto& keepAwake = context.services.keepAwake;
  keepAwake(true);
  if (!StartWorkerThread([&context, runStudyTask = context.services.runStudyTask, keepAwake] {
        runStudyTask(context);
        keepAwake(false);
      })) {
    // Without its thread the task never runs: back to idle, so that a later click may retry.
    keepAwake(false);
    AddLogLine(context, "无法启动任务线程,任务未开始");
    context.taskRunning.store(0);
    context.window.SetStatusText("已停止");
    context.window.SetStartEnabled(true);
  }
}

void OnStopClicked(AppContext& context) {
  AddLogLine(context, "正在执行.中止任务.请稍等22.");
  if (context.taskRunning.load() != 1) return;
  context.stopRequested.store(1);
  AddLogLine(context, "正在执行.中止任务.请稍等.");
  ClearStudyState(context);
  context.browser->Navigate(context.settings.siteAddress);
}

void OnHomeClicked(AppContext& context) {
  if (context.taskRunning.load() != 0) return;
  context.browser->Navigate(context.settings.siteAddress);
}

}  // namespace autostudy
