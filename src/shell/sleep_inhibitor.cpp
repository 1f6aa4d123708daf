#include "shell/sleep_inhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QVariantMap>
#include <iterator>

#include "qtbridge/qt_text.h"

namespace autostudy {
namespace {

// Every call to a service ends after this long, answered or not.
constexpr int kCallTimeoutMs = 5000;
// The installed desktop entry shares the program's name.
const QString kProgramName = QStringLiteral("autostudy");

QString Reason() {
  return qtbridge::ToQString("正在学习课程");
}

// The portal's and the session manager's flags: suspending (4) and idling (8).
constexpr uint kSuspendAndIdle = 4u | 8u;

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kSessionManager = QStringLiteral("org.gnome.SessionManager");
const QString kSessionManagerPath = QStringLiteral("/org/gnome/SessionManager");

// The screen saver and the session manager name their interface as their service; a cookie
// stands for the inhibitor taken.
QDBusMessage CookieCall(const QString& service, const QString& path, const char* method) {
  return QDBusMessage::createMethodCall(service, path, service, QLatin1String(method));
}

// One way to take the desktop's inhibitor: the call, the signature of an answer that took it,
// and the call that gives it back for that answer.
struct SessionWay {
  QDBusMessage (*inhibit)();
  const char* answer;
  QDBusMessage (*release)(const QVariant& answer);
};

// The desktop's own interfaces first, in the order a desktop is likely to offer them.
const SessionWay kSessionWays[] = {
    {[] {
       QDBusMessage call = QDBusMessage::createMethodCall(
           kPortalService, QStringLiteral("/org/freedesktop/portal/desktop"),
           QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
       // No parent window to name: the portal asks the user nothing for idling and suspending.
       call << QString() << kSuspendAndIdle << QVariantMap{{QStringLiteral("reason"), Reason()}};
       return call;
     },
     "o",
     [](const QVariant& handle) {
       return QDBusMessage::createMethodCall(kPortalService, handle.value<QDBusObjectPath>().path(),
                                             QStringLiteral("org.freedesktop.portal.Request"),
                                             QStringLiteral("Close"));
     }},
    {[] {
       QDBusMessage call = CookieCall(kScreenSaver, kScreenSaverPath, "Inhibit");
       call << kProgramName << Reason();
       return call;
     },
     "u",
     [](const QVariant& cookie) {
       QDBusMessage call = CookieCall(kScreenSaver, kScreenSaverPath, "UnInhibit");
       call << cookie.toUInt();
       return call;
     }},
    {[] {
       QDBusMessage call = CookieCall(kSessionManager, kSessionManagerPath, "Inhibit");
       call << kProgramName << 0u << Reason() << kSuspendAndIdle;
       return call;
     },
     "u",
     [](const QVariant& cookie) {
       QDBusMessage call = CookieCall(kSessionManager, kSessionManagerPath, "Uninhibit");
       call << cookie.toUInt();
       return call;
     }},
};

QDBusMessage SleepLockCall() {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
  call << QStringLiteral("idle:sleep") << kProgramName << Reason() << QStringLiteral("block");
  return call;
}

}  // namespace

// The inhibitor's state, on its own thread. Each bus has at most one request out; a Hold while
// one is out takes its answer, a Release while one is out gives the answer back at once.
class SleepInhibitorWorker final : public QObject {
 public:
  explicit SleepInhibitorWorker(std::function<void(const std::string&)> report)
      : report_(std::move(report)) {}
  ~SleepInhibitorWorker() override { Drop(); }

  void Hold() {
    if (++holders_ == 1) Take();
  }
  void Release() {
    if (holders_ > 0 && --holders_ == 0) Drop();
  }

 private:
  enum class State { kIdle, kAsking, kHeld };

  bool Wanted() const { return holders_ > 0; }

  void Take() {
    reported_ = false;
    if (session_ == State::kIdle) {
      sessionRefused_ = false;
      AskSession(0);
    }
    if (system_ == State::kIdle) {
      systemRefused_ = false;
      AskSystem();
    }
  }

  void Drop() {
    if (session_ == State::kHeld) {
      QDBusConnection::sessionBus().send(sessionRelease_);
      session_ = State::kIdle;
    }
    if (system_ == State::kHeld) {
      sleepLock_ = QDBusUnixFileDescriptor();  // closing the descriptor releases logind's lock
      system_ = State::kIdle;
    }
  }

  void AskSession(size_t way) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (way == std::size(kSessionWays) || !bus.isConnected()) {
      session_ = State::kIdle;
      sessionRefused_ = true;
      ReportIfNoneTook();
      return;
    }
    session_ = State::kAsking;
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(kSessionWays[way].inhibit(), kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, way](QDBusPendingCallWatcher* call) {
              call->deleteLater();
              const QDBusMessage reply = call->reply();
              const SessionWay& sessionWay = kSessionWays[way];
              if (reply.type() != QDBusMessage::ReplyMessage ||
                  reply.signature() != QLatin1String(sessionWay.answer)) {
                if (Wanted()) {
                  AskSession(way + 1);
                } else {
                  session_ = State::kIdle;
                }
                return;
              }
              sessionRelease_ = sessionWay.release(reply.arguments().front());
              session_ = State::kHeld;
              if (!Wanted()) Drop();
            });
  }

  void AskSystem() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() ||
        !(bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
      systemRefused_ = true;
      ReportIfNoneTook();
      return;
    }
    system_ = State::kAsking;
    auto* watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(SleepLockCall(), kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
              call->deleteLater();
              const QDBusMessage reply = call->reply();
              system_ = State::kIdle;
              if (reply.type() != QDBusMessage::ReplyMessage ||
                  reply.signature() != QLatin1String("h")) {
                systemRefused_ = true;
                ReportIfNoneTook();
                return;
              }
              sleepLock_ = reply.arguments().front().value<QDBusUnixFileDescriptor>();
              system_ = State::kHeld;
              if (!Wanted()) Drop();
            });
  }

  // The computer may sleep only when both buses have answered that nobody takes the inhibitor.
  void ReportIfNoneTook() {
    if (!Wanted() || reported_ || !sessionRefused_ || !systemRefused_) return;
    if (session_ != State::kIdle || system_ != State::kIdle) return;
    reported_ = true;
    report_("无法阻止电脑休眠,学习期间电脑可能进入睡眠");
  }

  const std::function<void(const std::string&)> report_;
  int holders_ = 0;
  bool reported_ = false;
  State session_ = State::kIdle;
  bool sessionRefused_ = false;
  QDBusMessage sessionRelease_;
  State system_ = State::kIdle;
  bool systemRefused_ = false;
  QDBusUnixFileDescriptor sleepLock_;
};

SleepInhibitor::SleepInhibitor(std::function<void(const std::string&)> report)
    : worker_(new SleepInhibitorWorker(std::move(report))) {
  worker_->moveToThread(&thread_);
  // The thread deletes its objects as it finishes: the worker releases what it holds there.
  QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
}

SleepInhibitor::~SleepInhibitor() {
  if (!thread_.isRunning()) {
    delete worker_;
    return;
  }
  thread_.quit();
  thread_.wait();
}

void SleepInhibitor::Hold() {
  // The thread starts with the first task, so that a program that never starts one has none.
  std::call_once(started_, [this] { thread_.start(); });
  QMetaObject::invokeMethod(
      worker_, [worker = worker_] { worker->Hold(); }, Qt::QueuedConnection);
}

void SleepInhibitor::Release() {
  QMetaObject::invokeMethod(
      worker_, [worker = worker_] { worker->Release(); }, Qt::QueuedConnection);
}

}  // namespace autostudy
