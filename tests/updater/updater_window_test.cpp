#include "updater/updater_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <thread>

#include "qtbridge/translations.h"

namespace {

QString Utf8(const char8_t* text) {
  return QString::fromUtf8(reinterpret_cast<const char*>(text));
}

class UpdaterWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "updater_window_test";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    // As update.exe does; the package qt6-translations-l10n brings the file.
    translationsLoaded_ = qtbridge::LoadChineseQtTranslations();
  }

  static inline bool translationsLoaded_ = false;

  template <typename T>
  T* Control(const char8_t* name) {
    return window_.findChild<T*>(Utf8(name));
  }

  // Runs the GUI thread's events until done() holds (bounded).
  template <typename F>
  bool ProcessEventsUntil(F done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
      QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return done();
  }

  updater::UpdaterWindow window_;
};

TEST_F(UpdaterWindowTest, ControlsCarryTheirNamesAndStartTexts) {
  auto* groupBox = Control<QGroupBox>(u8"分组框1");
  auto* label = Control<QLabel>(u8"透明标签_更新内容");
  auto* progressBar = Control<QProgressBar>(u8"进度条1");
  ASSERT_TRUE(groupBox && label && progressBar);
  EXPECT_EQ(groupBox->title(), Utf8(u8"更新内容："));
  EXPECT_EQ(label->parent(), groupBox);
  EXPECT_EQ(label->text(), "");
  EXPECT_EQ(progressBar->maximum(), 1000);
  EXPECT_EQ(window_.windowTitle(), "");
  // Not the program's file name either, which the platform puts in for an empty title.
  window_.show();
  EXPECT_EQ(window_.windowHandle()->title().trimmed(), "");
  window_.hide();
}

// The notes sit in the box's contents area, below its title and inside its frame, also with a
// long text.
TEST_F(UpdaterWindowTest, NotesStayInsideTheGroupBoxFrame) {
  window_.SetStatusText(std::string(400, 'x'));
  window_.show();
  auto* groupBox = Control<QGroupBox>(u8"分组框1");
  auto* label = Control<QLabel>(u8"透明标签_更新内容");
  ASSERT_TRUE(ProcessEventsUntil([&] { return label->isVisible() && !label->text().isEmpty(); }));
  QStyleOptionGroupBox option;
  option.initFrom(groupBox);
  option.text = groupBox->title();
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  const QRect title = groupBox->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                        QStyle::SC_GroupBoxLabel, groupBox);
  EXPECT_GT(label->geometry().top(), title.bottom());
  EXPECT_TRUE(groupBox->contentsRect().contains(label->geometry()));
  EXPECT_GE(label->width(), 300);
  window_.hide();
}

// The worker and the download thread change the window; the changes arrive on the GUI thread,
// converted from GBK.
TEST_F(UpdaterWindowTest, UpdatesFromOtherThreadsArriveConverted) {
  std::thread worker([this] {
    window_.SetCaption("正在更新...");
    window_.SetStatusText("修复了若干问题");
    window_.SetProgressRange(0, 1000);
    window_.SetProgressPosition(420);
  });
  worker.join();
  auto* progressBar = Control<QProgressBar>(u8"进度条1");
  ASSERT_TRUE(ProcessEventsUntil([&] { return progressBar->value() == 420; }));
  EXPECT_EQ(window_.windowTitle(), Utf8(u8"正在更新..."));
  EXPECT_EQ(Control<QLabel>(u8"透明标签_更新内容")->text(), Utf8(u8"修复了若干问题"));
}

// Release notes come from the service: markup in them is shown as it stands, never rendered
// (an image tag could make the label load any file).
TEST_F(UpdaterWindowTest, ReleaseNotesAreShownAsPlainText) {
  const std::string notes = "<b>Update</b> <img src=\"/dev/zero\">";
  window_.SetStatusText(notes);
  auto* label = Control<QLabel>(u8"透明标签_更新内容");
  ASSERT_TRUE(ProcessEventsUntil([&] { return !label->text().isEmpty(); }));
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(label->text(), QString::fromStdString(notes));
}

// A box from the worker blocks it until the user has pressed OK on the GUI thread.
TEST_F(UpdaterWindowTest, MessageFromTheWorkerWaitsForOk) {
  std::atomic<bool> returned{false};
  bool returnedBeforeOk = true;
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::Information;
  qsizetype buttons = 0;
  QString okText;
  Qt::WindowModality modality = Qt::NonModal;
  // The box runs its own event loop; the "user" answers from inside it.
  QTimer user;
  user.setInterval(1);
  QObject::connect(&user, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    user.stop();
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    buttons = box->buttons().size();
    modality = box->windowModality();
    returnedBeforeOk = returned;
    okText = box->button(QMessageBox::Ok)->text();
    box->button(QMessageBox::Ok)->click();
  });
  user.start();

  std::thread worker([&] {
    window_.ShowMessage("更新成功！请重新打开软件！");
    returned = true;
  });
  EXPECT_TRUE(ProcessEventsUntil([&] { return returned.load(); }));
  worker.join();

  EXPECT_FALSE(returnedBeforeOk);
  EXPECT_EQ(title, Utf8(u8"信息："));
  EXPECT_EQ(text, Utf8(u8"更新成功！请重新打开软件！"));
  EXPECT_EQ(icon, QMessageBox::NoIcon);
  EXPECT_EQ(buttons, 1);
  ASSERT_TRUE(translationsLoaded_);
  EXPECT_EQ(okText, Utf8(u8"确定"));
  EXPECT_EQ(modality, Qt::ApplicationModal);
}

}  // namespace
