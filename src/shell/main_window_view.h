#pragma once

// The main window "窗口" on Qt: builds the controls at their places and sizes and mirrors the
// window model on the GUI thread. Each widget's objectName is the control's name.

#include <QWidget>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "appcore/main_window_model.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace autostudy {

// The window's inside as designed: the 1020 x 720 window less its frame, 1014 x 691, where the
// controls keep 7 px from the sides and 8 px from the top and the bottom.
inline constexpr QSize kDesignedClientSize(1014, 691);

// The window's first place in the screen's available area: the designed one where it fits, never
// larger than the area.
QRect InitialGeometry(const QRect& available);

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
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildControls();
  void LayOutControls();
  void ScheduleRefresh();
  void Refresh();
  void ApplyLogChanges(const MainWindowModel::LogChanges& changes);

  MainWindowModel& model_;
  const Actions actions_;
  std::atomic<bool> refreshPending_{false};

  QLabel* notice_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  QPushButton* startButton_ = nullptr;
  QWidget* browserHost_ = nullptr;
  QPlainTextEdit* logBox_ = nullptr;
  QTimer* monitorTimer_ = nullptr;

  // The buttons and labels right of the notice, at their designed places.
  struct RowControl {
    QWidget* control;
    QRect designed;
  };
  std::vector<RowControl> row_;
};

}  // namespace autostudy
