// The demo site's own pages in a real browser (headless Qt WebEngine) under the conventions of
// other platforms: they must keep working whatever the success code, show the progress line's
// template until the data arrives, report on the heartbeat only, send a lost sign-in to the
// platform's own sign-in page, fail the intro clip outside the player and show the questions
// before their answers arrive. Times are checked loosely.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <memory>

#include "demo_fixture.h"
#include "process_events.h"

namespace autostudy::demo {
namespace {

// Runs the GUI thread's events for ms milliseconds, or until done() holds; whether it held.
template <class Condition>
bool PumpUntil(Condition done, int ms = 15000) {
  return testsupport::ProcessEventsUntil(done, std::chrono::milliseconds(ms));
}

void Pump(int ms) {
  PumpUntil([] { return false; }, ms);
}

QString Q(std::u8string_view text) {
  return QString::fromUtf8(reinterpret_cast<const char*>(text.data()), text.size());
}

const QString kTemplate = Q(u8"达标要求：--%  当前进度：--%");
constexpr char kPlayerPage[] =
    "videoPlayer?uId=10001&tId=2024&pId=301&cId=4103&showAds=0&enableStudyOnTheSameTime=1&"
    "isJiJiao=0&isPractiseScore=no&practiseSize=5&uuid=&enableProgressShow=1";
constexpr char kPracticePage[] =
    "usercenter/practice?courseId=4103&courseFieldID=9103&trainingId=2024&projectId=301&"
    "courseName=x&parentPage=VideoPlayer&practiseSize=5";

// A browser with a profile of its own per test (no cookies carried over) against a demo server
// that runs on the real clock.
class SitePagesTest : public ::testing::Test {
 protected:
  void TearDown() override { Close(); }

  // The browser first: its page must not outlive its profile, nor call a stopped server.
  void Close() {
    view_.reset();
    page_.reset();
    profile_.reset();
    server_.reset();
  }

  // A fresh server and browser, the last ones closed.
  void Start(ServerOptions options) {
    Close();
    options.sitePort = 0;
    options.updatePort = 0;
    options.certFile = CertificateDirectory() / "server.pem";
    options.keyFile = CertificateDirectory() / "server-key.pem";
    options.practiceDelay = std::chrono::milliseconds(0);
    signInPath_ = options.conventions.signInPath;
    server_ = std::make_unique<DemoServer>(options);
    ASSERT_EQ(server_->Start(), "");
    profile_ = std::make_unique<QWebEngineProfile>();
    profile_->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    page_ = std::make_unique<QWebEnginePage>(profile_.get());
    view_ = std::make_unique<QWebEngineView>();
    view_->setPage(page_.get());
    view_->resize(1000, 800);
    view_->show();
  }

  QString Site() const { return QString("http://127.0.0.1:%1/").arg(server_->SitePort()); }

  // Opens a site page (a path without its leading slash) and waits until it has loaded.
  bool Open(const QString& path) {
    bool loaded = false;
    auto connection = QObject::connect(page_.get(), &QWebEnginePage::loadFinished,
                                       [&loaded](bool) { loaded = true; });
    page_->load(QUrl(Site() + path));
    const bool done = PumpUntil([&] { return loaded; });
    QObject::disconnect(connection);
    return done;
  }

  // Signs in as alice and lands on path.
  bool SignInAndOpen(const QString& path) {
    return Open(QString::fromStdString(signInPath_.substr(1)) +
                "?name=alice&next=" + QUrl::toPercentEncoding(path));
  }

  QVariant Eval(const QString& script) {
    QVariant result;
    bool done = false;
    page_->runJavaScript(script, [&](const QVariant& value) {
      result = value;
      done = true;
    });
    PumpUntil([&] { return done; });
    return result;
  }

  bool WaitForTrue(const QString& script, int ms = 15000) {
    return PumpUntil([&] { return Eval(script).toBool(); }, ms);
  }

  QJsonObject Course(int courseId) {
    const QJsonObject user = server_->Records().SummaryJson()["users"][0].toObject();
    for (const auto value : user["courses"].toArray()) {
      const QJsonObject course = value.toObject();
      if (course["courseId"].toInt() == courseId) return course;
    }
    return {};
  }

  std::string signInPath_;
  std::unique_ptr<DemoServer> server_;
  std::unique_ptr<QWebEngineProfile> profile_;
  std::unique_ptr<QWebEnginePage> page_;
  std::unique_ptr<QWebEngineView> view_;
};

const char kLine[] = "document.getElementById('dabiao')";

TEST_F(SitePagesTest, ProgressLineShowsItsTemplateUntilTheLateDataArrives) {
  ServerOptions options;
  options.conventions.progressDelay = std::chrono::seconds(5);
  Start(options);
  ASSERT_TRUE(SignInAndOpen(kPlayerPage));
  EXPECT_FALSE(Eval(QString(kLine) + ".hidden").toBool());
  EXPECT_EQ(Eval(QString(kLine) + ".textContent").toString(), kTemplate);
  // Played meanwhile: the answers to the reports leave the line alone.
  ASSERT_TRUE(WaitForTrue("video.src !== ''"));
  Eval("video.muted = true; video.play(); true");
  Pump(2000);
  EXPECT_EQ(Eval(QString(kLine) + ".textContent").toString(), kTemplate);
  EXPECT_TRUE(WaitForTrue(QString(kLine) + ".textContent.startsWith('" +
                          Q(u8"达标要求：80%  当前进度：") + "')"));
  EXPECT_GT(Course(4103)["watchedPercent"].toInt(), 0) << "reports during the wait were credited";
}

TEST_F(SitePagesTest, WithoutTemplateTheLineStaysHiddenUntilItsData) {
  ServerOptions options;
  options.conventions.lineTemplate = false;
  options.conventions.progressDelay = std::chrono::seconds(3);
  Start(options);
  ASSERT_TRUE(SignInAndOpen(kPlayerPage));
  EXPECT_TRUE(Eval(QString(kLine) + ".hidden").toBool());
  EXPECT_TRUE(WaitForTrue(QString(kLine) + ".textContent === '" +
                          Q(u8"达标要求：80%  当前进度：0%") + "' && !" + kLine + ".hidden"));
}

// Course 4103 lasts one 20-s play here: a second watched is 5 %. The first heartbeat comes 12 s
// after the page started, the next 12 s later.
TEST_F(SitePagesTest, HeartbeatAloneReportsWatchingAndLeavingLosesTheRest) {
  ServerOptions options;
  options.trackSeconds = 20;
  options.conventions.heartbeat = std::chrono::seconds(12);
  Start(options);
  ASSERT_TRUE(SignInAndOpen(kPlayerPage));
  ASSERT_TRUE(WaitForTrue("progressArrived && video.readyState >= 2"));
  Eval("video.muted = true; video.play(); true");
  ASSERT_TRUE(WaitForTrue("video.currentTime > 1.5"));
  Eval("video.pause(); true");
  Pump(1000);
  EXPECT_EQ(Course(4103)["watchedPercent"].toInt(), 0) << "nothing is sent on pause";
  Eval("video.play(); true");
  // What the heartbeat reports is what the line shows.
  ASSERT_TRUE(WaitForTrue(
      QString(kLine) + ".textContent !== '" + Q(u8"达标要求：80%  当前进度：0%") + "'", 20000));
  const int acknowledged = Course(4103)["watchedPercent"].toInt();
  EXPECT_GT(acknowledged, 0);
  EXPECT_EQ(Eval(QString(kLine) + ".textContent").toString(),
            Q(u8"达标要求：80%  当前进度：") + QString::number(acknowledged) + "%");
  // Leaving before the next heartbeat loses what was played since.
  ASSERT_TRUE(WaitForTrue("video.currentTime > 16", 15000));
  ASSERT_TRUE(Open("usercenter/index"));
  Pump(1000);
  EXPECT_EQ(Course(4103)["watchedPercent"].toInt(), acknowledged);
}

TEST_F(SitePagesTest, IntroClipFailsOutsideThePlayerWhileTheCourseVideoLoads) {
  ServerOptions options;
  options.conventions.introClip = true;
  Start(options);
  ASSERT_TRUE(SignInAndOpen(kPlayerPage));
  EXPECT_TRUE(WaitForTrue("document.querySelectorAll('video').length === 2"));
  EXPECT_TRUE(WaitForTrue("document.querySelector('video.intro-clip').error !== null"));
  EXPECT_EQ(Eval("document.querySelector('video.intro-clip').error.code").toInt(), 4);
  EXPECT_TRUE(Eval("(() => { const box = document.querySelector('.plyr__controls button')"
                   ".closest('#player-box');"
                   "return box.contains(video) &&"
                   " !box.contains(document.querySelector('.intro-clip')); })()")
                  .toBool());
  EXPECT_TRUE(WaitForTrue("video.readyState >= 1 && video.error === null"));
}

TEST_F(SitePagesTest, PagesWorkUnderEverySuccessCode) {
  for (SuccessCode code : {SuccessCode::kZero, SuccessCode::kZeroText, SuccessCode::kNone}) {
    ServerOptions options;
    options.conventions.successCode = code;
    Start(options);
    const int shown = static_cast<int>(code);
    ASSERT_TRUE(SignInAndOpen("usercenter/projectDtail?projectId=301&trainingId=2024")) << shown;
    EXPECT_TRUE(WaitForTrue("document.querySelectorAll('#courses tr').length === 4")) << shown;
    ASSERT_TRUE(Open(kPlayerPage)) << shown;
    EXPECT_TRUE(WaitForTrue("document.getElementById('caption').textContent === '" +
                            Q(u8"心肺复苏术要点") + "'"))
        << shown;
    EXPECT_TRUE(WaitForTrue(QString(kLine) + ".textContent.endsWith('0%')")) << shown;
    ASSERT_TRUE(Open(kPracticePage)) << shown;
    ASSERT_TRUE(WaitForTrue("document.querySelectorAll('.sjm_question').length === 5")) << shown;
    Eval("document.querySelector('.sjm_submit a').click(); true");
    EXPECT_TRUE(WaitForTrue("document.getElementById('result').textContent.startsWith('" +
                            Q(u8"提交成功") + "')"))
        << shown;
  }
}

TEST_F(SitePagesTest, LostSessionGoesToThePlatformsSignInPage) {
  ServerOptions options;
  options.conventions.signInPath = "/passport/signin";
  options.faults.expireSessionsAtVideoPage = 1;
  Start(options);
  ASSERT_TRUE(SignInAndOpen("usercenter/index"));
  ASSERT_TRUE(WaitForTrue("document.getElementById('user-name').textContent === 'alice'"));
  // Another visitor's video page ends every session; the page's next API call finds out.
  httplib::Client other("127.0.0.1", server_->SitePort());
  ASSERT_TRUE(other.Get("/videoPlayer?cId=4101"));
  Eval("loadUser(); true");
  EXPECT_TRUE(PumpUntil([&] {
    return page_->url().toString().startsWith(Site() + "passport/signin?next=usercenter");
  })) << page_->url().toString().toStdString();
  EXPECT_TRUE(WaitForTrue("document.querySelector('input[type=password]') !== null"));
}

TEST_F(SitePagesTest, PracticeShowsItsQuestionsBeforeTheirAnswersArrive) {
  ServerOptions options;
  options.faults.answersDelay = std::chrono::milliseconds(5000);
  Start(options);
  ASSERT_TRUE(SignInAndOpen(kPracticePage));
  QElapsedTimer timer;
  timer.start();
  ASSERT_TRUE(WaitForTrue("document.querySelectorAll('.sjm_question').length === 5"));
  EXPECT_FALSE(Eval("performance.getEntriesByType('resource')"
                    ".some((e) => e.name.includes('queryCoursePractices'))")
                   .toBool())
      << "the answers are still on their way";
  EXPECT_TRUE(
      WaitForTrue("performance.getEntriesByType('resource')"
                  ".some((e) => e.name.includes('queryCoursePractices'))"));
}

}  // namespace
}  // namespace autostudy::demo

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
