#include "updater/updater_window.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>

#include "qtbridge/qt_text.h"

namespace updater {

using qtbridge::ToQString;

UpdaterWindow::UpdaterWindow() {
  setGeometry(50, 50, 380, 181);
  // For an empty title the platform shows the program's file name; a blank one shows nothing,
  // until start-up sets the caption.
  create();
  windowHandle()->setTitle(QStringLiteral(" "));

  auto* groupBox = new QGroupBox(ToQString("更新内容："), this);
  groupBox->setObjectName(ToQString("分组框1"));
  groupBox->setGeometry(16, 8, 344, 104);

  label_ = new QLabel(groupBox);
  label_->setObjectName(ToQString("透明标签_更新内容"));
  // Laid out in the box's contents area, which the style puts below the title and inside the
  // frame: a fixed place would overlap the border under styles with a taller title.
  auto* layout = new QVBoxLayout(groupBox);
  layout->setContentsMargins(8, 2, 8, 2);
  layout->addWidget(label_);
  label_->setAttribute(Qt::WA_TranslucentBackground);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label_->setWordWrap(true);
  // The release notes come from the service: shown as they stand, never rendered as markup.
  label_->setTextFormat(Qt::PlainText);

  progressBar_ = new QProgressBar(this);
  progressBar_->setObjectName(ToQString("进度条1"));
  progressBar_->setGeometry(16, 120, 344, 24);
  progressBar_->setRange(0, 1000);
  progressBar_->setValue(0);
  progressBar_->setTextVisible(false);
}

void UpdaterWindow::SetCaption(const std::string& text) {
  OnGuiThread([this, caption = ToQString(text)] { setWindowTitle(caption); });
}

void UpdaterWindow::SetStatusText(const std::string& text) {
  OnGuiThread([this, status = ToQString(text)] { label_->setText(status); });
}

void UpdaterWindow::SetProgressRange(int minimum, int maximum) {
  OnGuiThread([this, minimum, maximum] { progressBar_->setRange(minimum, maximum); });
}

void UpdaterWindow::SetProgressPosition(int position) {
  OnGuiThread([this, position] { progressBar_->setValue(position); });
}

void UpdaterWindow::ShowMessage(const std::string& text) {
  OnGuiThread(
      [message = ToQString(text)] {
        QMessageBox box(QMessageBox::NoIcon, ToQString("信息："), message, QMessageBox::Ok);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
      },
      true);
}

void UpdaterWindow::EndProgram() {
  QMetaObject::invokeMethod(
      qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void UpdaterWindow::OnGuiThread(std::function<void()> action, bool wait) {
  if (QThread::currentThread() == thread()) {
    action();
    return;
  }
  QMetaObject::invokeMethod(this, std::move(action),
                            wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

}  // namespace updater
