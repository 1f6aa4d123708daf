// The conventions in which real platforms differ from the demo's own habits, each met by a client
// the way the pages and the tool meet it: the scheme, the success code, the sign-in address, the
// settings the pages read, late progress data and the intro clip.

#include <QJsonArray>
#include <QJsonDocument>
#include <chrono>
#include <future>
#include <regex>
#include <thread>

#include "demo_fixture.h"

namespace autostudy::demo {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class ConventionsTest : public DemoServerTest {
 protected:
  // Left empty so that no server starts before a test has chosen its conventions. Each test has to
  // call Start before it asks for a client.
  void SetUp() override {}

  // May be called again within a test: StartServer stops the running server and replaces it. Its
  // port is picked anew, so clients made before the call must be made again.
  void Start(SiteConventions conventions, FaultOptions faults = {}) {
    ServerOptions options;
    options.conventions = conventions;
    options.faults = faults;
    StartServer(options);
  }

  // Gives -1 when no HTTP answer came at all, which keeps a dropped connection apart from an error
  // status.
  int Status(httplib::Client& client, const std::string& target) {
    auto answer = client.Get(target.c_str());
    return answer ? answer->status : -1;
  }

  // Every script of the site's pages, concatenated.
  std::string SiteScripts() {
    httplib::Client client = Site();
    std::string all;
    // The settings script is not among these names; PageSettings reads that one. A script added to
    // the pages must be added here too, or the text searches below will miss it.
    for (const char* name : {"common", "index", "project", "video", "practice"}) {
      auto script = client.Get((std::string("/static/") + name + ".js").c_str());
      EXPECT_TRUE(script && script->status == 200) << name;
      if (script) all += script->body;
    }
    return all;
  }
};

TEST_F(ConventionsTest, HttpsSiteSignsInAnswersDropsAndComesBackAfterAnOutage) {
  SiteConventions https;
  https.https = true;
  FaultOptions faults;
  // Traced through the test: the first opening of the video page starts the count, the outage
  // begins 500 milliseconds later on the test clock, and it ends after another 20 seconds.
  faults.outage = {1, milliseconds(500), seconds(20)};
  faults.lostSubmissionsFrom = 1;
  faults.lostSubmissionsCount = 1;
  Start(https, faults);
  // Speaks plain HTTP to the very port that serves TLS, so no usable answer may come back.
  httplib::Client plain("127.0.0.1", server_->SitePort());
  EXPECT_FALSE(plain.Get("/login")) << "no plain HTTP beside HTTPS";

  httplib::Client alice = SignedIn("alice");
  EXPECT_EQ(GetJson(alice, "/user/getUserInfo")["data"]["userName"].toString(), "alice");
  // The first submission is the one set to be lost. The check is on the result itself, not on a
  // status: the client must get no response whatever.
  EXPECT_FALSE(alice.Post("/api/demo/submitPractice", R"({"courseId":4101,"answers":[]})",
                          "application/json"))
      << "a lost submission over TLS gets no answer either";
  ASSERT_EQ(Status(alice, kVideoPage), 200);
  AdvanceClock(milliseconds(500));
  // Polled rather than asked once, because the server may need a moment to act on the moved clock.
  EXPECT_TRUE(WaitFor([&] { return Status(alice, "/user/getUserInfo") == -1; }));
  AdvanceClock(seconds(20));
  EXPECT_TRUE(WaitFor([&] { return Status(alice, "/user/getUserInfo") == 200; }));
  // Uses the cookie from before the outage; a forgotten session would be redirected to the sign-in
  // page instead of getting a 200.
  EXPECT_EQ(Status(alice, kVideoPage), 200) << "the session outlived the outage";
}

TEST_F(ConventionsTest, SuccessAnswersCarryTheChosenCodeAndErrorsKeepTheirOwn) {
  struct Case {
    SuccessCode code;
    QJsonValue member;  // undefined: no "code" member
  };
  const Case cases[] = {{SuccessCode::k200, 200},
                        {SuccessCode::kZero, 0},
                        {SuccessCode::kZeroText, "0000"},
                        {SuccessCode::kNone, QJsonValue::Undefined}};
  for (const Case& c : cases) {
    SiteConventions conventions;
    conventions.successCode = c.code;
    Start(conventions);
    // Labels failures with the expected member. Qt does not store an undefined value in an object,
    // so the case without a code prints as an empty object.
    const std::string shown = QJsonDocument(QJsonObject{{"code", c.member}}).toJson().toStdString();
    httplib::Client alice = SignedIn("alice");
    for (const char* api : {"/user/getUserInfo", "/practice/queryCoursePractices?courseId=4101",
                            "/video/getUserCoursePercent?courseId=4101&uuid=u"}) {
      const QJsonObject success = GetJson(alice, api).toObject();
      // A missing key reads as undefined, which equals the expected member in the case without a
      // code. The comparison also respects types, so the text "0000" does not pass for the number
      // 0.
      EXPECT_EQ(success["code"], c.member) << shown << api;
      EXPECT_EQ(success.contains("code"), !c.member.isUndefined()) << shown << api;
      EXPECT_FALSE(success["data"].isUndefined()) << shown << api;
    }
    // GetJson expects HTTP status 200 here as well: these errors are told by the code in the body,
    // not by the status line.
    const QJsonObject missing =
        GetJson(alice, "/api/study/courseware/getCourseWareByCourse?courseId=1").toObject();
    httplib::Client anonymous = Site();
    const QJsonObject signedOut = GetJson(anonymous, "/user/getUserInfo").toObject();
    for (const QJsonObject& error : {missing, signedOut}) {
      ASSERT_TRUE(error["code"].isDouble()) << shown;
      // If an error shared the success code, pages could not tell the two apart.
      EXPECT_NE(error["code"], c.member) << shown;
    }
    EXPECT_EQ(signedOut["code"].toInt(), 401);
    const QJsonValue told = PageSettings()["successCode"];
    // JSON has no undefined, so the settings tell the pages null when success answers carry no
    // code.
    EXPECT_EQ(told, c.member.isUndefined() ? QJsonValue(QJsonValue::Null) : c.member) << shown;
  }
}

// The pages must work under every success code, so none of them may test a literal one; only the
// signed-out code is fixed.
TEST_F(ConventionsTest, PageScriptsJudgeSuccessOnlyThroughTheSharedHelper) {
  Start({});
  const std::string scripts = SiteScripts();
  // Finds a code member compared with a literal number or quoted text and captures the literal.
  // From ".code === 401" it captures 401, which is allowed; from ".code !== '0000'" it captures
  // the quoted text, which fails the test.
  const std::regex comparison(R"(\.code\s*[!=]==?\s*(\d+|'[^']*'|"[^"]*"))");
  for (std::sregex_iterator it(scripts.begin(), scripts.end(), comparison), end; it != end; ++it)
    EXPECT_EQ((*it)[1].str(), "401") << (*it)[0].str();
  // Without these two checks the loop would also pass on scripts that never judge an answer at
  // all.
  EXPECT_NE(scripts.find("function succeeded(answer)"), std::string::npos);
  EXPECT_NE(scripts.find("conventions.successCode"), std::string::npos);
}

TEST_F(ConventionsTest, SignInLivesAtItsOwnAddressOnly) {
  SiteConventions conventions;
  conventions.signInPath = "/passport/signin";
  FaultOptions faults;
  faults.expireSessionsAtVideoPage = 1;
  Start(conventions, faults);
  httplib::Client client = Site();
  auto form = client.Get("/passport/signin");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 200);
  EXPECT_NE(form->body.find("<script src=\"/static/signin.js\">"), std::string::npos);
  auto script = client.Get("/static/signin.js");
  ASSERT_TRUE(script);
  EXPECT_NE(script->body.find("type=\"password\""), std::string::npos);
  EXPECT_NE(script->body.find("action = conventions.signInPath"), std::string::npos)
      << "the form posts to the platform's sign-in address";
  EXPECT_EQ(Status(client, "/login"), 404);
  EXPECT_EQ(Status(client, "/login?name=alice"), 404);

  auto redirected = client.Get("/usercenter/index");
  ASSERT_TRUE(redirected);
  EXPECT_EQ(redirected->get_header_value("Location"), "/passport/signin?next=usercenter/index");
  auto posted = client.Post("/passport/signin", "name=bob&password=&next=usercenter%2Findex",
                            "application/x-www-form-urlencoded");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->get_header_value("Location"), "/usercenter/index");
  EXPECT_TRUE(posted->has_header("Set-Cookie"));
  auto empty = client.Post("/passport/signin", "name=&next=usercenter%2Findex",
                           "application/x-www-form-urlencoded");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->get_header_value("Location"), "/passport/signin?error=1&next=usercenter/index");

  // An expired session sends the page there too, and so does the pages' own redirect.
  httplib::Client alice = SignedIn("alice");
  auto expired = alice.Get(kVideoPage);
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->get_header_value("Location").rfind("/passport/signin?next=videoPlayer", 0),
            0u);
  EXPECT_EQ(PageSettings()["signInPath"].toString(), "/passport/signin");
  EXPECT_NE(SiteScripts().find("location.href = conventions.signInPath + '?next=' +"),
            std::string::npos);
}

TEST_F(ConventionsTest, PageSettingsFollowTheSwitches) {
  Start({});
  const QJsonObject usual = PageSettings();
  EXPECT_EQ(usual["successCode"].toInt(), 200);
  EXPECT_EQ(usual["signInPath"].toString(), "/login");
  EXPECT_TRUE(usual["lineTemplate"].toBool());
  EXPECT_EQ(usual["heartbeatSeconds"].toInt(), 0);
  EXPECT_FALSE(usual["introClip"].toBool());
  EXPECT_FALSE(usual["answersApart"].toBool());
  EXPECT_TRUE(usual["singlePageLingerMs"].isNull());
  EXPECT_FALSE(usual["realPlayer"].toBool());

  SiteConventions conventions;
  conventions.lineTemplate = false;
  conventions.heartbeat = seconds(90);
  conventions.introClip = true;
  conventions.singlePage = milliseconds(2500);
  conventions.realPlayer = true;
  Start(conventions);
  const QJsonObject changed = PageSettings();
  EXPECT_FALSE(changed["lineTemplate"].toBool());
  EXPECT_EQ(changed["heartbeatSeconds"].toInt(), 90);
  EXPECT_TRUE(changed["introClip"].toBool());
  EXPECT_EQ(changed["singlePageLingerMs"].toInt(), 2500);
  EXPECT_TRUE(changed["realPlayer"].toBool());
}

// One document at the site's root; every page address, and a sign-in, lead to its route there,
// and the routes shown are counted as the pages' documents are.
TEST_F(ConventionsTest, SinglePageSiteServesOneDocumentAndCountsItsRoutes) {
  SiteConventions conventions;
  conventions.singlePage = milliseconds(3000);
  Start(conventions);
  httplib::Client client = Site();
  auto document = client.Get("/");
  ASSERT_TRUE(document);
  EXPECT_EQ(document->status, 200);
  EXPECT_NE(document->body.find("<script src=\"/static/app.js\">"), std::string::npos);
  auto signIn = client.Get("/login?name=alice&next=usercenter%2FprojectDtail%3FprojectId%3D301");
  ASSERT_TRUE(signIn);
  EXPECT_EQ(signIn->get_header_value("Location"), "/#/usercenter/projectDtail?projectId=301");

  httplib::Client alice = SignedIn("alice");
  for (const char* page : {"/usercenter/index", "/videoPlayer?uId=10001&cId=4101",
                           "/usercenter/practice?courseId=4101"}) {
    auto answer = alice.Get(page);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->get_header_value("Location"), std::string("/#") + page);
  }
  for (const QJsonObject shown : {QJsonObject{{"page", "video"}, {"courseId", "4101"}},
                                  QJsonObject{{"page", "video"}, {"courseId", 4101}},
                                  QJsonObject{{"page", "practice"}, {"courseId", "4101"}},
                                  QJsonObject{{"page", "video"}, {"courseId", "999"}}})
    PostJson(alice, "/api/demo/pageShown", shown);
  const QJsonObject user = server_->Records().SummaryJson()["users"][0].toObject();
  EXPECT_EQ(user["courses"][0]["videoPageLoads"].toInt(), 2);
  EXPECT_EQ(user["courses"][0]["practicePageLoads"].toInt(), 1);
  EXPECT_EQ(user["unknownCourseVisits"].toInt(), 1);
}

// The check for a person is due once per course until a page reports it solved; the records
// keep how long it stood and how far the video moved behind it.
TEST_F(ConventionsTest, PersonCheckIsDueUntilSolvedAndRecordsWhatHappenedMeanwhile) {
  SiteConventions conventions;
  conventions.personCheck = seconds(40);
  Start(conventions);
  httplib::Client alice = SignedIn("alice");
  const std::string courseware = "/api/study/courseware/getCourseWareByCourse?courseId=";
  EXPECT_EQ(GetJson(alice, courseware + "4101")["data"]["personCheckAfter"].toInt(), 40);
  auto check = [&](const char* state, double advanced = 0) {
    PostJson(alice, "/api/demo/personCheck",
             {{"courseId", "4101"}, {"state", state}, {"advancedSeconds", advanced}});
  };
  check("solved", 5);  // none was shown
  check("shown");
  AdvanceClock(seconds(30));
  // Left open, and shown again on the next page: the time counts from the first.
  check("left", 1.5);
  check("shown");
  AdvanceClock(seconds(60));
  EXPECT_EQ(GetJson(alice, courseware + "4101")["data"]["personCheckAfter"].toInt(), 40);
  check("solved", 0.75);
  EXPECT_TRUE(GetJson(alice, courseware + "4101")["data"]["personCheckAfter"].isNull());
  EXPECT_EQ(GetJson(alice, courseware + "4102")["data"]["personCheckAfter"].toInt(), 40);
  const QJsonObject course = server_->Records().SummaryJson()["users"][0]["courses"][0].toObject();
  EXPECT_EQ(course["personChecksShown"].toInt(), 2);
  EXPECT_EQ(course["personChecksSolved"].toInt(), 1);
  EXPECT_EQ(course["personCheckOpenMs"].toInt(), 90000);
  EXPECT_EQ(course["advancedDuringPersonCheckMs"].toInt(), 2250);

  Start({});
  httplib::Client bob = SignedIn("bob");
  EXPECT_TRUE(GetJson(bob, courseware + "4101")["data"]["personCheckAfter"].isNull());
}

// Watching counts from the progress request on, however late its answer comes, and the answer
// tells the progress of the moment it leaves.
TEST_F(ConventionsTest, LateProgressAnswerCountsTheVisitFromItsRequest) {
  SiteConventions conventions;
  // This delay runs in real time, while watching is counted on the test clock; the test uses both.
  conventions.progressDelay = seconds(2);
  Start(conventions);
  httplib::Client alice = SignedIn("alice");
  const auto before = std::chrono::steady_clock::now();
  // The request blocks until its late answer comes, so it runs on its own thread with its own
  // client, signed in as the same user.
  auto progress = std::async(std::launch::async, [this] {
    httplib::Client page = SignedIn("alice");
    return GetJson(page, "/video/getUserCoursePercent?courseId=4101&uuid=u");
  });
  // The pause must be long enough for the request to arrive and well short of the two-second
  // delay, or the clock would move at the wrong moment.
  std::this_thread::sleep_for(milliseconds(500));  // the request is in, its answer not yet
  AdvanceClock(seconds(3));
  const QJsonValue report =
      PostJson(alice, "/api/demo/watch", {{"courseId", 4101}, {"seconds", 3}});
  EXPECT_EQ(report["data"]["studyPercent"].toInt(), 30);
  // The request went in before anything was watched, so 30 shows that the progress was read when
  // the answer left.
  EXPECT_EQ(progress.get()["data"]["studyPercent"].toInt(), 30);
  EXPECT_GE(std::chrono::steady_clock::now() - before, seconds(2));
}

// The clip's media request fails on its own: the course video's one-off fault still meets the
// course video.
TEST_F(ConventionsTest, IntroClipFailsWithoutTakingTheCourseVideosFault) {
  SiteConventions conventions;
  conventions.introClip = true;
  FaultOptions faults;
  faults.media404AfterVideoPage = 1;
  Start(conventions, faults);
  std::smatch clip;
  // Kept in a named variable because the match holds iterators into this string and is read again
  // further down.
  const std::string scripts = SiteScripts();
  ASSERT_TRUE(std::regex_search(scripts, clip, std::regex("clip\\.src = '([^']+)'")));
  httplib::Client alice = SignedIn("alice");
  // The order matters: opening the video page arms the single fault, then the clip fails on its
  // own. Had the clip used the fault up, the first course media request would give 200 instead of
  // 404.
  ASSERT_EQ(Status(alice, kVideoPage), 200);
  EXPECT_EQ(Status(alice, clip[1].str()), 404);
  EXPECT_EQ(Status(alice, kMedia), 404);
  EXPECT_EQ(Status(alice, kMedia), 200);
}

}  // namespace
}  // namespace autostudy::demo
