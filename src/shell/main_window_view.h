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

// How a control follows the window when it differs from the designed 1020 x 720: the button row
// and the status keep their distance from the right edge, the notice gives up width, the browser
// frame and the log box share the width and height gained or lost.
enum class Follows { kRightEdge, kWidth, kBrowserArea, kLogArea };

// A control's place for a window of windowSize; its designed place at the designed size.
QRect PlacedFor(const QRect& designed, Follows follows, QSize windowSize);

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
  void Follow(QWidget* control, Follows follows);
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

  struct Placement {
    QWidget* control;
    QRect designed;
    Follows follows;
  };
  std::vector<Placement> placements_;
};

}  // namespace autostudy
