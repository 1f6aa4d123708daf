#pragma once

// What the updater's logic shows: the window's caption, label and progress bar, its message
// boxes, and the end of the program. The Qt window implements it; tests answer it without a
// display. Texts are GBK. Any thread may call.

#include <string>

namespace updater {

class UpdaterView {
 public:
  virtual ~UpdaterView() = default;

  virtual void SetCaption(const std::string& text) = 0;
  // The label "透明标签_更新内容".
  virtual void SetStatusText(const std::string& text) = 0;
  // The progress bar "进度条1".
  virtual void SetProgressRange(int minimum, int maximum) = 0;
  virtual void SetProgressPosition(int position) = 0;
  // A task-modal box titled "信息：" with an OK button and no icon; returns once it is closed.
  virtual void ShowMessage(const std::string& text) = 0;
  // Ends the program with exit code 0.
  virtual void EndProgram() = 0;
};

}  // namespace updater
