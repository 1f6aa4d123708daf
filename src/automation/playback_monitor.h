#pragma once

// The playback monitor: every tick of the main window's timer it keeps the course video playing,
// confirms the site's dialogs and tells the study task, through CourseFinished, when the page's
// progress line shows the video has reached its target.

namespace autostudy {

struct AppContext;

// The timer's handler, on the GUI thread: runs MonitorTick on a worker, so that the window never
// waits for the page; skipped while the previous tick still runs.
void OnMonitorTimer(AppContext& context);

// One tick: resumes a stopped video, tests a playing one's progress and confirms dialogs. Starts
// its helper threads and never waits for them.
void MonitorTick(AppContext& context);

// Confirms the message box that may follow resuming playback.
void ConfirmPlayDialog(AppContext& context);

// While a task runs and the course is not finished yet, runs the progress test; 1 when it set
// CourseFinished, else 0.
int CheckCourseFinished(AppContext& context);

// Presses "确认", "我知道了" and "否" in the site's dialogs, over five rounds.
void DismissDialogs(AppContext& context);

}  // namespace autostudy
