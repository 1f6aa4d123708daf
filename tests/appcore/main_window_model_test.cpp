#include "appcore/main_window_model.h"

#include <gtest/gtest.h>

namespace autostudy {
namespace {

// The caption leads with the task's progress while there is one, whatever caption is set
// meanwhile, and every change reaches the view so that the taskbar follows.
TEST(MainWindowModelTest, TaskProgressLeadsTheCaptionUntilTheTaskEnds) {
  MainWindowModel window;
  int changes = 0;
  window.SetChangeListener([&changes] { ++changes; });
  window.SetCaption("Quillora全自动学习工具 V1.1.4");

  window.ShowTaskProgress(3, 12, "高血压的分级诊疗与用药");
  EXPECT_EQ(window.Caption(), "3/12 高血压的分级诊疗与用药 - Quillora全自动学习工具 V1.1.4");
  window.SetCaption("Quillora全自动学习工具 V1.1.5");
  EXPECT_EQ(window.Caption(), "3/12 高血压的分级诊疗与用药 - Quillora全自动学习工具 V1.1.5");
  // A course the list gives no name still shows its count.
  window.ShowTaskProgress(4, 12, "");
  EXPECT_EQ(window.Caption(), "4/12 - Quillora全自动学习工具 V1.1.5");

  window.EndTaskProgress();
  EXPECT_EQ(window.Caption(), "Quillora全自动学习工具 V1.1.5");
  EXPECT_EQ(changes, 5);
}

}  // namespace
}  // namespace autostudy
