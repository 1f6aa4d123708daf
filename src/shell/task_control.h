#pragma once

// The three buttons that start and stop the automatic study and send the browser home. They run
// on the GUI thread and never wait for the task.

namespace autostudy {

struct AppContext;

// "超级按钮_开始": shows "正在执行", disables itself, registers the browser handlers again, notes
// whether the browser shows a project detail page and starts the study task on a worker thread.
// Ignored while a task runs.
void OnStartClicked(AppContext& context);

// "超级按钮_结束": asks a running task to stop, drops the captured data and sends the browser to
// the site's base address.
void OnStopClicked(AppContext& context);

// "超级按钮_首页": sends the browser to the site's base address while no task runs.
void OnHomeClicked(AppContext& context);

}  // namespace autostudy
