#pragma once

// The updater's only window: the group box "分组框1" with the label "透明标签_更新内容", and the
// progress bar "进度条1". Every UpdaterView call may come from any thread; it is carried out on
// the GUI thread.

#include <QWidget>
#include <functional>

#include "updater/updater_view.h"

class QLabel;
class QProgressBar;

namespace updater {

class UpdaterWindow : public QWidget, public UpdaterView {
 public:
  UpdaterWindow();

  void SetCaption(const std::string& text) override;
  void SetStatusText(const std::string& text) override;
  void SetProgressRange(int minimum, int maximum) override;
  void SetProgressPosition(int position) override;
  void ShowMessage(const std::string& text) override;
  void EndProgram() override;

 private:
  // Runs action on the GUI thread: at once there, else queued (or, when wait is set, blocking
  // until it has run).
  void OnGuiThread(std::function<void()> action, bool wait = false);

  QLabel* label_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
};

}  // namespace updater
