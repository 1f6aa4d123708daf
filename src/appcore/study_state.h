#pragma once

#include <mutex>
#include <string>

namespace autostudy {

// What the capture has picked out of the site's responses, as texts.
struct StudyState {
  std::string courseListJson;
  std::string answersJson;
  std::string userId;
  std::string trainingId;
  std::string videoUuid;
  std::string projectId;
  std::string coursewareJson;
  std::string courseProgressJson;
};

using StudyField = std::string StudyState::*;

// The process-wide StudyState behind its lock: the capture writes it from the kit's threads, the
// task reads it on its worker, the buttons empty it on the GUI thread. Every access is one
// locked step.
class StudyStore {
 public:
  StudyState Snapshot() const;
  std::string Get(StudyField field) const;
  void Set(StudyField field, std::string value);
  // Keeps the first capture of a course's records; later repeats of the same request are ignored.
  void SetIfEmpty(StudyField field, std::string value);
  // Changes several fields as one step; change runs under the lock and must not call back.
  template <class Change>
  void Update(Change&& change) {
    std::lock_guard lock(mutex_);
    change(state_);
  }
  // Empties all eight texts.
  void Clear();
  // Empties what belongs to the course on screen (courseware, progress, answers), before the next.
  void ClearCourseFields();

 private:
  mutable std::mutex mutex_;
  StudyState state_;
};

}  // namespace autostudy
