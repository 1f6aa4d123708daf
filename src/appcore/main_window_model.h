#pragma once

// The main window's state as plain data that any thread may change: the caption, the status
// label "标签_情况", the enabled state of "超级按钮_开始" and the text of the log box
// "编辑框_详情". The Qt view mirrors it on the GUI thread; tests read it without Qt. Texts are GBK.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace autostudy {

class MainWindowModel {
 public:
  // Log changes since the view last took them, oldest first.
  struct LogChanges {
    bool replaced = false;               // the whole text was replaced by replacementText
    std::string replacementText;         // valid when replaced
    std::vector<std::string> prepended;  // texts put on top afterwards, in the order added
  };

  MainWindowModel();

  void SetCaption(std::string caption);
  // The caption as the window shows it: led by the task's progress while there is one.
  std::string Caption() const;
  // While a task runs the caption leads with the status's own count, the course being studied of
  // how many, and its name ("3/12 course - caption"), so that a minimised window tells it in the
  // taskbar. EndTaskProgress returns to the caption alone.
  void ShowTaskProgress(int64_t current, int64_t total, const std::string& course);
  void EndTaskProgress();
  void SetStatusText(std::string text);
  std::string StatusText() const;
  void SetStartEnabled(bool enabled);
  bool StartEnabled() const;

  // Puts text on top of the log box's content, as one unit.
  void PrependLogText(std::string text);
  // Replaces the log box's whole content.
  void ReplaceLogText(std::string text);
  // The log box's whole content (joins the pieces; meant for tests and the view's first fill).
  std::string LogText() const;
  LogChanges TakeLogChanges();

  // Called, without the model's lock held, after every change; the view posts itself a refresh.
  // Log changes are only collected while a listener is set.
  void SetChangeListener(std::function<void()> listener);

 private:
  void Notify();

  mutable std::mutex mutex_;
  std::string caption_;
  std::string progress_;  // what leads the caption while a task runs; empty otherwise
  std::string statusText_;
  bool startEnabled_ = true;
  // Newest piece first; prepending a line never copies the older content.
  std::deque<std::string> logPieces_;
  LogChanges pending_;
  std::function<void()> listener_;
};

}  // namespace autostudy
