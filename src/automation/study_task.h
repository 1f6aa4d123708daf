#pragma once

// The study task: walks the captured courses one after the other, keeps each video page open
// until the playback monitor reports it finished, then answers and submits the course's
// practice with the answers the site delivered to the practice page.

namespace autostudy {

struct AppContext;

// The body of the task's worker thread. Ends when every course is done or a stop was requested,
// leaving the flags clear, the status "已停止" and the start button enabled.
void RunStudyTask(AppContext& context);

}  // namespace autostudy
