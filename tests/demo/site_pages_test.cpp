// The demo site's own pages in a real browser (headless Qt WebEngine) under the conventions of
// other platforms: they must keep working whatever the success code, show the progress line's
// template and give the player its source only once the data arrives, report on the heartbeat
// only, send a lost sign-in to the platform's own sign-in page, fail the intro clip outside the
// player, show the questions before their answers arrive, work as a single-page site, play
// under a prompt like a real player and stop for a check that only a person passes. Times are
// checked loosely.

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

// The player gets its source only with the late progress data: until then there is nothing to
// play and the play button does nothing.
TEST_F(SitePagesTest, ProgressLineShowsItsTemplateAndThePlayerNoSourceUntilTheLateDataArrives) {
  ServerOptions options;
  options.conventions.progressDelay = std::chrono::seconds(5);
  Start(options);
  ASSERT_TRUE(SignInAndOpen(kPlayerPage));
  EXPECT_FALSE(Eval(QString(kLine) + ".hidden").toBool());
  EXPECT_EQ(Eval(QString(kLine) + ".textContent").toString(), kTemplate);
  ASSERT_TRUE(WaitForTrue("document.getElementById('caption').textContent === '" +
                          Q(u8"心肺复苏术要点") + "'"));
  Eval("video.muted = true; document.querySelector('.plyr__controls button').click(); true");
  Pump(2000);
  EXPECT_EQ(Eval("video.getAttribute('src')").toString(), "");
  EXPECT_TRUE(Eval("video.paused").toBool());
  EXPECT_EQ(Eval(QString(kLine) + ".textContent").toString(), kTemplate);
  EXPECT_TRUE(WaitForTrue(QString(kLine) + ".textContent === '" +
                          Q(u8"达标要求：80%  当前进度：0%") + "'"));
  EXPECT_TRUE(WaitForTrue("video.readyState >= 1 && video.getAttribute('src') !== ''"));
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
  ASSERT_TRUE(WaitForTrue("video.readyState >= 2"));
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

QString PlayerPageOf(int courseId) {
  return QString("videoPlayer?uId=10001&tId=2024&pId=%1&cId=%2&enableProgressShow=1")
      .arg(courseId / 100 == 41 ? 301 : 302)
      .arg(courseId);
}

const char kPressPlay[] = "document.querySelector('.plyr__controls button').click(); true";

// One document: signed out its route goes to the sign-in route and back; a route change leaves
// the old page on screen for the lingering time; a video route to another course keeps the
// player and the last course's line until the new course's data has come.
TEST_F(SitePagesTest, SinglePageSiteLingersOnRouteChangesAndReusesTheVideoPage) {
  ServerOptions options;
  options.trackSeconds = 2;
  options.conventions.singlePage = std::chrono::milliseconds(1500);
  Start(options);
  ASSERT_TRUE(Open("#/" + PlayerPageOf(4103)));
  ASSERT_TRUE(WaitForTrue("location.hash.startsWith('#/login?next=videoPlayer')"))
      << page_->url().toString().toStdString();
  ASSERT_TRUE(WaitForTrue("document.querySelector('input[type=password]') !== null"));
  Eval(
      "document.getElementById('name').value = 'alice';"
      "document.getElementById('sign-in').submit(); true");
  ASSERT_TRUE(PumpUntil([&] {
    return page_->url().toString() == Site() + "#/" + PlayerPageOf(4103);
  })) << page_->url().toString().toStdString();
  ASSERT_TRUE(WaitForTrue("document.getElementById('caption').textContent === '" +
                          Q(u8"心肺复苏术要点") + "' && video.readyState >= 2"));
  Eval("video.muted = true; window.sameDocument = true; window.firstVideo = video; true");
  Eval(kPressPlay);
  ASSERT_TRUE(WaitForTrue("video.ended"));
  Pump(1500);  // the last report's answer
  const QString watchedLine = Eval(QString(kLine) + ".textContent").toString();

  Eval("location.hash = '#/" + PlayerPageOf(4101) + "'; true");
  Pump(700);
  EXPECT_EQ(Eval("document.getElementById('caption').textContent").toString(),
            Q(u8"心肺复苏术要点"))
      << "the old page lingers";
  EXPECT_EQ(Eval(QString(kLine) + ".textContent").toString(), watchedLine);
  ASSERT_TRUE(WaitForTrue("document.getElementById('caption').textContent === '" +
                          Q(u8"静脉输液操作规范") + "'"));
  EXPECT_TRUE(Eval("document.getElementById('video') === firstVideo").toBool()) << "reused";
  EXPECT_TRUE(WaitForTrue(QString(kLine) + ".textContent === '" +
                          Q(u8"达标要求：90%  当前进度：0%") + "'"));

  Eval(QString("location.hash = '#/") + kPracticePage + "'; true");
  Pump(700);
  EXPECT_TRUE(Eval("document.getElementById('video') === firstVideo").toBool());
  ASSERT_TRUE(WaitForTrue("document.querySelectorAll('.sjm_question').length === 5"));
  EXPECT_TRUE(Eval("window.sameDocument === true").toBool());
  EXPECT_EQ(Course(4103)["videoPageLoads"].toInt(), 1);
  EXPECT_EQ(Course(4101)["videoPageLoads"].toInt(), 1);
  EXPECT_TRUE(PumpUntil([&] { return Course(4103)["practicePageLoads"].toInt() == 1; }));
  // A document loaded afresh renders its route at once.
  ASSERT_TRUE(Open("?fresh#/" + PlayerPageOf(4103)));
  EXPECT_TRUE(WaitForTrue(
      "document.getElementById('caption').textContent === '" + Q(u8"心肺复苏术要点") + "'", 1000));
}

// Course 4101's message box opens after 1.5 s of playing. Under it the site's own button does
// nothing, while a real player's starts playback, which the page's guard stops again; the
// server hears of every play event.
TEST_F(SitePagesTest, RealPlayerPlaysUnderAPromptAndThePagesGuardPausesItAgain) {
  for (bool realPlayer : {false, true}) {
    SCOPED_TRACE(realPlayer ? "real player" : "site's own player");
    ServerOptions options;
    options.conventions.realPlayer = realPlayer;
    Start(options);
    ASSERT_TRUE(SignInAndOpen(PlayerPageOf(4101)));
    ASSERT_TRUE(WaitForTrue("video.readyState >= 2"));
    Eval("video.muted = true; true");
    Eval(kPressPlay);
    ASSERT_TRUE(WaitForTrue("document.querySelector('.el-message-box__wrapper') !== null"));
    ASSERT_TRUE(WaitForTrue("video.paused"));
    const QString label =
        "document.querySelector('.plyr__controls button').getAttribute('aria-label')";
    EXPECT_EQ(Eval(label).toString(), "Play");
    ASSERT_TRUE(PumpUntil([&] { return Course(4101)["playStarts"].toInt() == 1; }));
    Eval(
        "window.plays = 0; window.runs = 0;"
        "video.addEventListener('play', () => ++plays);"
        "video.addEventListener('playing', () => ++runs); true");
    Eval(kPressPlay);
    Pump(1500);
    EXPECT_TRUE(Eval("video.paused").toBool());
    EXPECT_EQ(Eval(label).toString(), "Play");
    EXPECT_EQ(Eval("plays").toInt(), realPlayer ? 1 : 0);
    EXPECT_EQ(Eval("runs").toInt(), realPlayer ? 1 : 0);
    EXPECT_EQ(Course(4101)["playStarts"].toInt(), realPlayer ? 2 : 1);
    // Confirmed, the box resumes the video.
    Eval("document.querySelector('.el-message-box__btns button.el-button--primary').click(); true");
    EXPECT_TRUE(WaitForTrue("!video.paused && " + label + " === 'Pause'"));
    EXPECT_TRUE(
        PumpUntil([&] { return Course(4101)["playStarts"].toInt() == (realPlayer ? 3 : 2); }));
  }
}

// After 2 s of course 4103 (20 s here) the security check covers the player, matching none of
// the dialogs the program knows; every play is paused again until its slider is clicked.
TEST_F(SitePagesTest, PersonCheckStopsThePlayerUntilSolvedAndTheServerRecordsIt) {
  for (bool realPlayer : {false, true}) {
    SCOPED_TRACE(realPlayer ? "real player" : "site's own player");
    ServerOptions options;
    options.trackSeconds = 20;
    options.conventions.realPlayer = realPlayer;
    options.conventions.personCheck = std::chrono::seconds(2);
    Start(options);
    ASSERT_TRUE(SignInAndOpen(PlayerPageOf(4103)));
    ASSERT_TRUE(WaitForTrue("video.readyState >= 2"));
    Eval("video.muted = true; true");
    Eval(kPressPlay);
    ASSERT_TRUE(WaitForTrue("document.querySelector('#player-box .verify-mask') !== null"));
    EXPECT_TRUE(WaitForTrue("video.paused"));
    EXPECT_EQ(Eval("document.querySelector('.verify-title').textContent").toString(),
              Q(u8"请完成安全验证"));
    for (const char* known : {".el-message-box__btns button", ".dialog-footer button",
                              ".el-message-box__wrapper", ".el-dialog__wrapper"})
      EXPECT_TRUE(Eval(QString("document.querySelector('") + known + "') === null").toBool())
          << known;
    const double position = Eval("video.currentTime").toDouble();
    for (int i = 0; i < 5; ++i) {
      Eval(kPressPlay);
      Pump(300);
    }
    EXPECT_TRUE(Eval("video.paused").toBool());
    // Each play of a real player runs a moment before the guard stops it.
    const double advanced = Eval("video.currentTime").toDouble() - position;
    if (realPlayer) {
      EXPECT_GT(advanced, 0.05);
    } else {
      EXPECT_LT(advanced, 0.05);
    }
    EXPECT_EQ(Course(4103)["personChecksShown"].toInt(), 1);
    EXPECT_EQ(Course(4103)["personChecksSolved"].toInt(), 0);

    Eval("document.querySelector('.verify-handle').click(); true");
    EXPECT_TRUE(Eval("document.querySelector('.verify-mask') === null").toBool());
    EXPECT_TRUE(Eval("video.paused").toBool()) << "the video waits to be played again";
    ASSERT_TRUE(PumpUntil([&] { return Course(4103)["personChecksSolved"].toInt() == 1; }));
    EXPECT_NEAR(Course(4103)["advancedDuringPersonCheckMs"].toInt(), 1000 * advanced, 250);
    EXPECT_GE(Course(4103)["personCheckOpenMs"].toInt(), 1400);
    Eval(kPressPlay);
    EXPECT_TRUE(
        WaitForTrue("!video.paused && video.currentTime > " + QString::number(position + 0.5)));
  }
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
