/*
 * Checks two ways of ending the program: an orderly release of its global state and an immediate
 * termination. The first test calls ReleaseGlobals on a fixture context and looks at what remains;
 * the other two run their code in child processes, since it ends the process. Together the first
 * two pin down that log lines may still be written after the release, but no longer reach the
 * window's listener.
 */
#include "shell/lifecycle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "appcore/activity_log.h"
#include "context_fixture.h"

namespace autostudy::test {
namespace {

using LifecycleTest = ContextTest;

TEST_F(LifecycleTest, ReleaseDetachesTheWindowAndDropsTheKitAndCapturedData) {
  UseFakeBrowser();
  int notifications = 0;
  context.window.SetChangeListener([&] { ++notifications; });
  context.study.Set(&StudyState::courseListJson, "[1]");
  context.study.Set(&StudyState::videoUuid, "v");
  context.browserOpenOptions.Text(7) = "/opt/prog/DaTa";
  context.releasedFiles.insert("WebView2Plus.dll");

  ReleaseGlobals(context);
  // Logged only after the release: the context still takes a line, but the detached listener must
  // not count it.
  AddLogLine(context, "after release");

  EXPECT_EQ(notifications, 0);
  EXPECT_NE(dynamic_cast<browser::PlaceholderBrowser*>(context.browser.Get().get()), nullptr);
  EXPECT_NE(dynamic_cast<browser::PlaceholderKitEvents*>(context.kitEvents.Get().get()), nullptr);
  EXPECT_EQ(context.study.Get(&StudyState::courseListJson), "");
  EXPECT_EQ(context.study.Get(&StudyState::videoUuid), "");
  EXPECT_EQ(context.browserOpenOptions.Text(7), "");
  EXPECT_TRUE(context.releasedFiles.empty());
}

// Globals, because a function registered with atexit takes no arguments.
int listenerCalls = 0;
AppContext* contextForExit = nullptr;

// Registered before the context exists, so it runs after ReleaseGlobals at exit.
void ReportListenerCallsAfterRelease() {
  AddLogLine(*std::exchange(contextForExit, nullptr), "logged during exit");
  std::fprintf(stderr, "listener calls: %d\n", listenerCalls);
}

TEST(LifecycleDeathTest, OrderlyExitReleasesTheGlobals) {
  // Exit handlers run in reverse order of registration. "before exit" brings the count to 1, and
  // "logged during exit" must not raise it, as the listener is gone by then.
  EXPECT_EXIT(
      {
        std::atexit(ReportListenerCallsAfterRelease);
        AppContext& context =
            InitializeGlobals(TestSettings(), "/opt/prog", std::make_shared<FastClock>());
        EXPECT_EQ(context.programCodePage, 936);
        contextForExit = &context;
        context.window.SetChangeListener([] { ++listenerCalls; });
        AddLogLine(context, "before exit");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "listener calls: 1\n");
}

TEST(LifecycleDeathTest, TerminateSelfEndsAtOnceWithoutExitHandlers) {
  // The pattern asks for empty stderr, so a run of the handler, which prints a line, would fail
  // the test.
  EXPECT_EXIT(
      {
        std::atexit([] { std::fprintf(stderr, "exit handler ran\n"); });
        TerminateSelf();
      },
      ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace autostudy::test
