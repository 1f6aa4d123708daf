#include "shell/main_window_view.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <ranges>

#include "qtbridge/qt_text.h"

namespace autostudy {

using qtbridge::ToQString;
namespace {

constexpr int kMonitorIntervalMs = 2000;

// "黑体" where it is installed; otherwise the CJK font the program's dependencies bring.
QFont ChineseFont(int pixelHeight) {
  const QString heiti = QString::fromUtf16(u"黑体");
  QFont font(QFontDatabase::families().contains(heiti) ? heiti
                                                       : QStringLiteral("WenQuanYi Micro Hei"));
  font.setPixelSize(pixelHeight);
  font.setWeight(QFont::Normal);
  return font;
}

template <class Widget>
Widget* PlaceControl(QWidget* parent, const char* name, QRect geometry) {
  auto* widget = new Widget(parent);
  widget->setObjectName(ToQString(name));
  widget->setGeometry(geometry);
  return widget;
}

QLabel* PlaceLabel(QWidget* parent, const char* name, QRect geometry, const char* text) {
  auto* label = PlaceControl<QLabel>(parent, name, geometry);
  label->setText(ToQString(text));
  label->setFont(ChineseFont(14));
  return label;
}

QPushButton* PlaceButton(QWidget* parent, const char* name, QRect geometry, const char* text,
                         const std::function<void()>& onClicked) {
  auto* button = PlaceControl<QPushButton>(parent, name, geometry);
  button->setText(ToQString(text));
  QObject::connect(button, &QPushButton::clicked, parent, [onClicked] {
    if (onClicked) onClicked();
  });
  return button;
}

}  // namespace

MainWindowView::MainWindowView(MainWindowModel& model, Actions actions)
    : model_(model), actions_(std::move(actions)) {
  setObjectName(ToQString("窗口"));
  move(50, 50);
  resize(1020, 720);
  setFont(ChineseFont(12));
  BuildControls();

  setWindowTitle(ToQString(model_.Caption()));
  statusLabel_->setText(ToQString(model_.StatusText()));
  startButton_->setEnabled(model_.StartEnabled());
  model_.SetChangeListener([this] { ScheduleRefresh(); });
  model_.TakeLogChanges();
  logBox_->setPlainText(ToQString(model_.LogText()));

  monitorTimer_ = new QTimer(this);
  monitorTimer_->setObjectName(ToQString("时钟_监视"));
  monitorTimer_->setInterval(kMonitorIntervalMs);
  connect(monitorTimer_, &QTimer::timeout, this, [this] {
    if (actions_.onMonitorTick) actions_.onMonitorTick();
  });
  monitorTimer_->start();
}

MainWindowView::~MainWindowView() {
  model_.SetChangeListener({});
}

void MainWindowView::BuildControls() {
  PlaceLabel(this, "标签_说明", {7, 8, 580, 30},
             "注:任务执行时,请勿操作.本程序中的网页,发现不对时可点击.中止任务.再点.开始任务.即可");
  PlaceButton(this, "超级按钮_首页", {591, 8, 68, 30}, "返回首页", actions_.onHomeClicked);
  PlaceLabel(this, "标签2", {669, 8, 80, 30}, "执行情况");
  statusLabel_ = PlaceLabel(this, "标签_情况", {749, 8, 80, 30}, "");
  PlaceButton(this, "超级按钮_结束", {840, 8, 68, 30}, "中止任务", actions_.onStopClicked);
  startButton_ =
      PlaceButton(this, "超级按钮_开始", {919, 8, 88, 30}, "开始任务", actions_.onStartClicked);
  startButton_->setFont(ChineseFont(15));

  // A plain child widget: the kit puts its browser view inside it. It stays non-native, since a
  // native child would make its sibling controls native windows too, which the browser's
  // OpenGL composition then paints black.
  browserHost_ = PlaceControl<QWidget>(this, "外形框1", {7, 46, 1000, 500});

  logBox_ = PlaceControl<QPlainTextEdit>(this, "编辑框_详情", {7, 555, 1000, 128});
  logBox_->setReadOnly(true);
  logBox_->setFont(ChineseFont(13));
  // The log only grows; an undo history would keep a second copy of every line.
  logBox_->setUndoRedoEnabled(false);
}

void MainWindowView::ScheduleRefresh() {
  // Any thread may change the model; one queued refresh covers all changes until it runs.
  if (refreshPending_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this, [this] { Refresh(); }, Qt::QueuedConnection);
}

void MainWindowView::Refresh() {
  refreshPending_.store(false);
  setWindowTitle(ToQString(model_.Caption()));
  statusLabel_->setText(ToQString(model_.StatusText()));
  startButton_->setEnabled(model_.StartEnabled());
  ApplyLogChanges(model_.TakeLogChanges());
}

void MainWindowView::ApplyLogChanges(const MainWindowModel::LogChanges& changes) {
  if (changes.replaced) logBox_->setPlainText(ToQString(changes.replacementText));
  if (changes.prepended.empty()) return;
  // Each piece went on top of the one before, so the newest comes first.
  std::string top;
  for (const std::string& piece : changes.prepended | std::views::reverse) top += piece;
  QTextCursor cursor(logBox_->document());
  cursor.movePosition(QTextCursor::Start);
  cursor.insertText(ToQString(top));
}

void MainWindowView::closeEvent(QCloseEvent* event) {
  if (actions_.onClosing) actions_.onClosing();
  QWidget::closeEvent(event);
}

}  // namespace autostudy
