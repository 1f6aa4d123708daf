#include "shell/main_window_view.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <ranges>

#include "qtbridge/qt_text.h"

namespace autostudy {

using qtbridge::ToQString;
namespace {

constexpr int kMonitorIntervalMs = 2000;

// The window as designed, and the smallest size at which every control still shows.
constexpr QRect kDesignedGeometry(QPoint(50, 50), kDesignedClientSize);
constexpr QSize kSmallestSize(800, 600);

// The designed places, in the window's inside.
constexpr QRect kNotice(7, 8, 580, 30);
constexpr QRect kBrowserFrame(7, 46, 1000, 500);
constexpr QRect kLogBox(7, 555, 1000, 128);
constexpr int kSide = kNotice.x();
constexpr int kBottom = kDesignedClientSize.height() - kLogBox.y() - kLogBox.height();
constexpr int kRowGap = kBrowserFrame.y() - kNotice.bottom() - 1;
constexpr int kNoticeGap = 4;  // between the notice and "返回首页"
constexpr int kLogGap = kLogBox.y() - kBrowserFrame.bottom() - 1;
// From the top of the browser frame to the bottom of the log box.
constexpr int kDesignedWorkHeight = kLogBox.bottom() + 1 - kBrowserFrame.y();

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

QRect InitialGeometry(const QRect& available) {
  const QSize size = kDesignedClientSize.boundedTo(available.size());
  // At the designed place when the window fits there; pushed back inside the area otherwise.
  const int x = std::clamp(available.x() + kDesignedGeometry.x(), available.x(),
                           available.right() + 1 - size.width());
  const int y = std::clamp(available.y() + kDesignedGeometry.y(), available.y(),
                           available.bottom() + 1 - size.height());
  return {QPoint(x, y), size};
}

MainWindowView::MainWindowView(MainWindowModel& model, Actions actions)
    : model_(model), actions_(std::move(actions)) {
  setObjectName(ToQString("窗口"));
  setFont(ChineseFont(12));
  BuildControls();
  const QRect available = screen()->availableGeometry();
  setMinimumSize(kSmallestSize.boundedTo(available.size()));
  setGeometry(InitialGeometry(available));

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
  notice_ = PlaceLabel(this, "标签_说明", kNotice,
                       "注:任务执行时,请勿操作.本程序中的网页,发现不对时可点击.中止任务.再点."
                       "开始任务.即可");
  QWidget* home =
      PlaceButton(this, "超级按钮_首页", {591, 8, 68, 30}, "返回首页", actions_.onHomeClicked);
  QWidget* caption = PlaceLabel(this, "标签2", {669, 8, 80, 30}, "执行情况");
  statusLabel_ = PlaceLabel(this, "标签_情况", {749, 8, 80, 30}, "");
  QWidget* stop =
      PlaceButton(this, "超级按钮_结束", {840, 8, 68, 30}, "中止任务", actions_.onStopClicked);
  startButton_ =
      PlaceButton(this, "超级按钮_开始", {919, 8, 88, 30}, "开始任务", actions_.onStartClicked);
  startButton_->setFont(ChineseFont(15));
  QWidget* const row[] = {home, caption, statusLabel_, stop, startButton_};
  for (QWidget* control : row) row_.push_back({control, control->geometry()});

  // A plain child widget: the kit puts its browser view inside it. It stays non-native, since a
  // native child would make its sibling controls native windows too, which the browser's
  // OpenGL composition then paints black.
  browserHost_ = PlaceControl<QWidget>(this, "外形框1", kBrowserFrame);

  logBox_ = PlaceControl<QPlainTextEdit>(this, "编辑框_详情", kLogBox);
  logBox_->setReadOnly(true);
  logBox_->setFont(ChineseFont(13));
  // The log only grows; an undo history would keep a second copy of every line.
  logBox_->setUndoRedoEnabled(false);
}

void MainWindowView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOutControls();
}

// At the designed size every control is at its designed place. Otherwise the button row and the
// status keep their distance from the right edge; the notice takes the room left of them, or a
// row of its own above them when its line does not fit there; the browser frame and the log box
// share the rest down to the bottom margin, the frame three quarters of what is gained or lost.
void MainWindowView::LayOutControls() {
  const int dx = width() - kDesignedClientSize.width();
  const int rowLeft = row_.front().designed.x() + dx;
  const int besideRow = rowLeft - kNoticeGap - kSide;
  const bool noticeBeside = notice_->fontMetrics().horizontalAdvance(notice_->text()) <= besideRow;
  notice_->setGeometry(kSide, kNotice.y(), noticeBeside ? besideRow : width() - 2 * kSide,
                       kNotice.height());
  const int rowDown = noticeBeside ? 0 : kNotice.height() + kRowGap;
  for (const RowControl& control : row_) {
    control.control->setGeometry(control.designed.translated(dx, rowDown));
  }

  const int workTop = kBrowserFrame.y() + rowDown;
  const int gained = height() - kBottom - workTop - kDesignedWorkHeight;
  const int logHeight = kLogBox.height() + gained / 4;
  const int logTop = height() - kBottom - logHeight;
  browserHost_->setGeometry(kSide, workTop, width() - 2 * kSide, logTop - kLogGap - workTop);
  logBox_->setGeometry(kSide, logTop, width() - 2 * kSide, logHeight);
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
