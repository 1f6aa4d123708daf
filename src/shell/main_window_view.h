#pragma once

// The main window "窗口" on Qt: builds the controls at their places and sizes and mirrors the
// window model on the GUI thread. Each widget's objectName is the control's name.

#include <QWidget>
#include <atomic>
#include <functional>
#include <string>

#include "appcore/main_window_model.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace autostudy {

class MainWindowView final : public QWidget {
 public:
  struct Actions {
    std::function<void()> onStartClicked;
    std::function<void()> onStopClicked;
    std::function<void()> onHomeClicked;
    std::function<void()> onMonitorTick;  // every 2000 ms from creation on
    std::function<void()> onClosing;      // the window is going away
  };

  // The model must not change on other threads until the view exists.
  MainWindowView(MainWindowModel& model, Actions actions);
  ~MainWindowView() override;

  // The frame "外形框1" that hosts the browser.
  QWidget* BrowserHost() const { return browserHost_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void ScheduleRefresh();
  void Refresh();
  void ApplyLogChanges(const MainWindowModel::LogChanges& changes);

  MainWindowModel& model_;
  const Actions actions_;
  std::atomic<bool> refreshPending_{false};

  QLabel* statusLabel_ = nullptr;
  QPushButton* startButton_ = nullptr;
  QWidget* browserHost_ = nullptr;
  QPlainTextEdit* logBox_ = nullptr;
  QTimer* monitorTimer_ = nullptr;
};

}  // namespace autostudy
