/*
 * Changes to the caption, status, start state or log are made under mutex_ in an inner scope, and
 * only then does Notify run the listener on the changing thread. The listener can therefore call
 * the getters or TakeLogChanges without deadlocking on the non-recursive mutex. Log text is held
 * twice: as pieces that LogText joins, and as pending changes that TakeLogChanges hands over.
 */
#include "appcore/main_window_model.h"

#include <utility>

namespace autostudy {

MainWindowModel::MainWindowModel()
    : caption_("Quillora全自动学习工具 by tervane"), statusText_("已停止") {}

void MainWindowModel::SetCaption(std::string caption) {
  {
    std::lock_guard lock(mutex_);
    caption_ = std::move(caption);
  }
  Notify();
}

std::string MainWindowModel::Caption() const {
  std::lock_guard lock(mutex_);
  return progress_ + caption_;
}

void MainWindowModel::ShowTaskProgress(int64_t current, int64_t total, const std::string& course) {
  std::string progress = std::to_string(current) + "/" + std::to_string(total) + " ";
  if (!course.empty()) progress += course + " ";
  {
    std::lock_guard lock(mutex_);
    // With 3, 12 and an empty course this gives "3/12 - ", which Caption puts directly before
    // caption_.
    progress_ = std::move(progress) + "- ";
  }
  Notify();
}

void MainWindowModel::EndTaskProgress() {
  {
    std::lock_guard lock(mutex_);
    progress_.clear();
  }
  Notify();
}

void MainWindowModel::SetStatusText(std::string text) {
  {
    std::lock_guard lock(mutex_);
    statusText_ = std::move(text);
  }
  Notify();
}

std::string MainWindowModel::StatusText() const {
  std::lock_guard lock(mutex_);
  return statusText_;
}

void MainWindowModel::SetStartEnabled(bool enabled) {
  {
    std::lock_guard lock(mutex_);
    startEnabled_ = enabled;
  }
  Notify();
}

bool MainWindowModel::StartEnabled() const {
  std::lock_guard lock(mutex_);
  return startEnabled_;
}

void MainWindowModel::PrependLogText(std::string text) {
  {
    std::lock_guard lock(mutex_);
    // The copy must come before the move below, which leaves text unspecified.
    if (listener_) pending_.prepended.push_back(text);
    logPieces_.push_front(std::move(text));
  }
  Notify();
}

void MainWindowModel::ReplaceLogText(std::string text) {
  {
    std::lock_guard lock(mutex_);
    logPieces_.clear();
    // Prepends not yet taken are dropped with the old content; later ones collect behind this
    // replacement.
    if (listener_) pending_ = LogChanges{true, text, {}};
    logPieces_.push_front(std::move(text));
  }
  Notify();
}

std::string MainWindowModel::LogText() const {
  std::lock_guard lock(mutex_);
  size_t size = 0;
  for (const auto& piece : logPieces_) size += piece.size();
  std::string text;
  text.reserve(size);
  for (const auto& piece : logPieces_) text += piece;
  return text;
}

MainWindowModel::LogChanges MainWindowModel::TakeLogChanges() {
  std::lock_guard lock(mutex_);
  // Emptying pending_ in the same locked step hands each change out once.
  return std::exchange(pending_, LogChanges{});
}

void MainWindowModel::SetChangeListener(std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void MainWindowModel::Notify() {
  std::function<void()> listener;
  {
    std::lock_guard lock(mutex_);
    // The copy stays callable if SetChangeListener swaps the listener meanwhile, so a replaced
    // listener may still run.
    listener = listener_;
  }
  if (listener) listener();
}

}  // namespace autostudy
