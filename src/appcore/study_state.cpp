/*
 * Guards one StudyState with a mutex; readers get copies, so a result stays valid while other
 * threads write. Fields are chosen by member pointer, which lets one Get or Set serve them all.
 */
#include "appcore/study_state.h"

namespace autostudy {

StudyState StudyStore::Snapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::string StudyStore::Get(StudyField field) const {
  std::lock_guard lock(mutex_);
  return state_.*field;
}

void StudyStore::Set(StudyField field, std::string value) {
  std::lock_guard lock(mutex_);
  state_.*field = std::move(value);
}

void StudyStore::SetIfEmpty(StudyField field, std::string value) {
  std::lock_guard lock(mutex_);
  // Test and write share one lock, so of two racing captures only the first non-empty one stays.
  if ((state_.*field).empty()) state_.*field = std::move(value);
}

void StudyStore::Clear() {
  std::lock_guard lock(mutex_);
  state_ = StudyState{};
}

void StudyStore::ClearCourseFields() {
  std::lock_guard lock(mutex_);
  state_.coursewareJson.clear();
  state_.courseProgressJson.clear();
  state_.answersJson.clear();
}

}  // namespace autostudy
