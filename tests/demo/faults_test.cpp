// The faults the demo platform shows on request: each switch read from the command line, and
// each fault seen by a client at the moment it was asked for, and gone afterwards.

#include <QJsonArray>
#include <QJsonDocument>
#include <chrono>
#include <thread>

#include "demo_fixture.h"
#include "server/command_line.h"

namespace autostudy::demo {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Parses fault switches into options, then runs the demo server with such options and watches the
// effect as a client. A fault test fills a FaultOptions, starts the server with it, signs in and
// sends the requests that set the fault off. For several faults that is the request for a video
// page with a certain number, so the count and order of page requests matter. The outage and API
// error windows follow the clock the test moves by hand, while the media stall and the page and
// answer delays take real time, measured with steady_clock.
constexpr char kProgressApi[] = "/video/getUserCoursePercent?courseId=4101&uuid=u";

TEST(FaultCommandLineTest, ReadsEveryFaultSwitch) {
  const CommandLine line = ParseCommandLine({"--cert",
                                             "c",
                                             "--key",
                                             "k",
                                             "--page-delay",
                                             "100-2000",
                                             "--api-delay",
                                             "100-1500",
                                             "--slow-html",
                                             "3000",
                                             "--outage",
                                             "2:1500:20",
                                             "--api-errors",
                                             "3:0:15",
                                             "--expire-sessions",
                                             "4",
                                             "--media-404",
                                             "5",
                                             "--stall-media",
                                             "6:40",
                                             "--courses",
                                             "100"});
  ASSERT_EQ(line.mode, CommandLine::Mode::kServe) << line.error;
  const FaultOptions& faults = line.options.faults;
  EXPECT_EQ(faults.pageDelayLow, milliseconds(100));
  EXPECT_EQ(faults.pageDelayHigh, milliseconds(2000));
  EXPECT_EQ(faults.apiDelayLow, milliseconds(100));
  EXPECT_EQ(faults.apiDelayHigh, milliseconds(1500));
  EXPECT_EQ(faults.slowHtml, milliseconds(3000));
  EXPECT_EQ(faults.outage.afterVideoPage, 2);
  EXPECT_EQ(faults.outage.delay, milliseconds(1500));
  EXPECT_EQ(faults.outage.length, seconds(20));
  EXPECT_EQ(faults.apiErrors.afterVideoPage, 3);
  EXPECT_EQ(faults.apiErrors.length, seconds(15));
  EXPECT_EQ(faults.expireSessionsAtVideoPage, 4);
  EXPECT_EQ(faults.media404AfterVideoPage, 5);
  EXPECT_EQ(faults.mediaStallAfterVideoPage, 6);
  EXPECT_EQ(faults.mediaStall, seconds(40));
  EXPECT_EQ(line.options.courses, 100);

  const CommandLine plain = ParseCommandLine({"--cert", "c", "--key", "k"});
  EXPECT_EQ(plain.options.faults.outage.afterVideoPage, 0);
  EXPECT_EQ(plain.options.faults.pageDelayHigh, milliseconds(0));
  EXPECT_EQ(plain.options.courses, 0);
}

TEST(FaultCommandLineTest, RejectsMalformedFaultSwitches) {
  const std::vector<std::vector<std::string>> cases = {
      {"--page-delay", "2000-100"}, {"--page-delay", "100"},    {"--page-delay", "1-2-3"},
      {"--page-delay", "-5"},       {"--outage", "2:1500"},     {"--outage", "0:0:5"},
      {"--api-errors", "a:b:c"},    {"--outage", "1:2:3:4"},    {"--expire-sessions", "0"},
      {"--media-404", "x"},         {"--stall-media", "3"},     {"--courses", "0"},
      {"--slow-html", "0"},         {"--api-delay", "900-100"}, {"--api-delay", "50"},
  };
  for (std::vector<std::string> args : cases) {
    const std::string shown = args[0] + " " + args[1];
    args.insert(args.end(), {"--cert", "c", "--key", "k"});
    EXPECT_EQ(ParseCommandLine(args).mode, CommandLine::Mode::kError) << shown;
  }
}

class FaultsTest : public DemoServerTest {
 protected:
  // Keeps the base class from starting a server with default options; a test must call Start
  // before it makes a client.
  void SetUp() override {}

  void Start(FaultOptions faults, int courses = 0) {
    ServerOptions options;
    options.faults = faults;
    options.courses = courses;
    StartServer(options);
  }

  // Returns -1 when no HTTP answer came at all, which no real status can equal, so a refused
  // connection differs from an error page.
  int Status(httplib::Client& client, const char* target) {
    auto answer = client.Get(target);
    return answer ? answer->status : -1;
  }
};

TEST_F(FaultsTest, ApiErrorsFillTheirWindowOnly) {
  FaultOptions faults;
  // With the second video page at time t, the API fails from t + 1 s up to, but not including, t +
  // 16 s.
  faults.apiErrors = {2, milliseconds(1000), seconds(15)};
  Start(faults);
  httplib::Client alice = SignedIn("alice");
  ASSERT_EQ(Status(alice, kVideoPage), 200);
  ASSERT_EQ(Status(alice, kVideoPage), 200);    // the second video page opens the window
  EXPECT_EQ(Status(alice, kProgressApi), 200);  // its delay has not passed yet
  AdvanceClock(milliseconds(1000));
  auto failed = alice.Get(kProgressApi);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);
  // The failure is an HTML page, not JSON with an error code, so a client that parses the body
  // gets nothing usable.
  EXPECT_EQ(failed->get_header_value("Content-Type"), "text/html");
  // This third video page must not open a new window: one from t + 2 s to t + 17 s would still
  // make the last check, at t + 16 s, fail.
  EXPECT_EQ(Status(alice, kVideoPage), 200) << "pages are served during API errors";
  AdvanceClock(seconds(15));
  EXPECT_EQ(Status(alice, kProgressApi), 200);
}

TEST_F(FaultsTest, SessionsExpireAtTheirVideoPage) {
  FaultOptions faults;
  faults.expireSessionsAtVideoPage = 2;
  Start(faults);
  httplib::Client alice = SignedIn("alice");
  ASSERT_EQ(Status(alice, kVideoPage), 200);
  auto expired = alice.Get(kVideoPage);
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->status, 302);
  // rfind with position 0 matches only at the start, so this tests the prefix and leaves the rest
  // of the address open.
  EXPECT_EQ(expired->get_header_value("Location").rfind("/login?next=videoPlayer", 0), 0u);
  // An API reports the lost session as code 401 in its JSON body, where a page redirects.
  EXPECT_EQ(GetJson(alice, kProgressApi)["code"].toInt(), 401);
  // A new sign-in lasts.
  httplib::Client again = SignedIn("alice");
  // Page requests after the second must leave sessions alone; a fault that fired from the second
  // page onwards would end this one too.
  EXPECT_EQ(Status(again, kVideoPage), 200);
  EXPECT_EQ(Status(again, kVideoPage), 200);
}

TEST_F(FaultsTest, MediaAnswers404OnceAfterItsVideoPage) {
  FaultOptions faults;
  faults.media404AfterVideoPage = 2;
  Start(faults);
  httplib::Client alice = SignedIn("alice");
  ASSERT_EQ(Status(alice, kVideoPage), 200);
  EXPECT_EQ(Status(alice, kMedia), 200);
  ASSERT_EQ(Status(alice, kVideoPage), 200);
  // The first request after the page uses the fault up, so the order of these two fetches matters.
  EXPECT_EQ(Status(alice, kMedia), 404);
  EXPECT_EQ(Status(alice, kMedia), 200);  // a reload fetches it
}

TEST_F(FaultsTest, StalledMediaArrivesWholeAfterTheStall) {
  FaultOptions faults;
  faults.mediaStallAfterVideoPage = 1;
  // The stall runs in real time, so the test lasts at least this long and never moves its clock.
  faults.mediaStall = seconds(1);
  Start(faults);
  httplib::Client alice = SignedIn("alice");
  ASSERT_EQ(Status(alice, kVideoPage), 200);
  const auto before = std::chrono::steady_clock::now();
  auto stalled = alice.Get(kMedia);
  const auto took = std::chrono::steady_clock::now() - before;
  ASSERT_TRUE(stalled);
  // A second fetch supplies the body to compare with. The time was taken before it, so it does not
  // count towards the stall.
  auto plain = alice.Get(kMedia);
  ASSERT_TRUE(plain);
  EXPECT_EQ(stalled->body, plain->body);
  // Allows 50 ms for timer inaccuracy below the full second.
  EXPECT_GE(took, milliseconds(950));
}

TEST_F(FaultsTest, OutageRefusesConnectionsForItsWindowThenTheSiteIsBack) {
  FaultOptions faults;
  faults.outage = {1, milliseconds(500), seconds(20)};
  Start(faults);
  httplib::Client alice = SignedIn("alice");
  ASSERT_EQ(Status(alice, kVideoPage), 200);
  AdvanceClock(milliseconds(500));
  // Polling is needed because the server closes its port some time after the clock has moved; -1
  // means that no answer came.
  EXPECT_TRUE(WaitFor([&] { return Status(alice, kProgressApi) == -1; }));
  AdvanceClock(seconds(20));
  // The client was made before the outage, so an answer also proves that the server came back on
  // the same port.
  EXPECT_TRUE(WaitFor([&] { return Status(alice, kProgressApi) == 200; }));
  // The session outlived the outage: the same server's records hold.
  EXPECT_EQ(Status(alice, kVideoPage), 200);
}

TEST_F(FaultsTest, PagesWaitTheirDelayAndTrickleSlowly) {
  FaultOptions faults;
  // A delay well above what an API answer takes on a busy machine, so the two cannot mix up.
  faults.pageDelayLow = milliseconds(1000);
  faults.pageDelayHigh = milliseconds(1000);
  faults.slowHtml = milliseconds(300);
  Start(faults);
  httplib::Client alice = SignedIn("alice");
  const auto before = std::chrono::steady_clock::now();
  auto page = alice.Get(kVideoPage);
  const auto took = std::chrono::steady_clock::now() - before;
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("videoView("), std::string::npos) << "the whole page arrived";
  EXPECT_GE(took, milliseconds(1000 + 300 - 30));
  // APIs keep their pace.
  const auto apiBefore = std::chrono::steady_clock::now();
  EXPECT_EQ(Status(alice, kProgressApi), 200);
  EXPECT_LT(std::chrono::steady_clock::now() - apiBefore, milliseconds(1000));
}

TEST_F(FaultsTest, ApisWaitTheirDelayWhilePagesKeepTheirPace) {
  FaultOptions faults;
  faults.apiDelayLow = milliseconds(1000);
  faults.apiDelayHigh = milliseconds(1000);
  Start(faults);
  httplib::Client alice = SignedIn("alice");
  const auto apiBefore = std::chrono::steady_clock::now();
  EXPECT_EQ(Status(alice, kProgressApi), 200);
  EXPECT_GE(std::chrono::steady_clock::now() - apiBefore, milliseconds(1000 - 30));
  const auto pageBefore = std::chrono::steady_clock::now();
  auto page = alice.Get(kVideoPage);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - pageBefore, milliseconds(1000));
}

// Course 4201 is the fourth of the catalog, the first of the second project.
TEST_F(FaultsTest, ClosedPracticeHasNoQuestionsAndRefusesSubmissions) {
  FaultOptions faults;
  // The option takes the position in the catalog counted from 1, not the course id; the same
  // course is courses[3] below.
  faults.practiceClosedCourse = 4;
  Start(faults);
  httplib::Client alice = SignedIn("alice");
  for (const char* api : {"/practice/queryCoursePractices", "/practice/listQuestions"}) {
    const QJsonValue closed = GetJson(alice, std::string(api) + "?courseId=4201");
    EXPECT_EQ(closed["code"].toInt(), 200) << api;
    // toArray() also gives an empty array for a value that is no array, so the type is checked by
    // itself.
    EXPECT_TRUE(closed["data"].isArray()) << api;
    EXPECT_TRUE(closed["data"].toArray().isEmpty()) << api;
    // Another course keeps its five questions, so the closure does not spread.
    EXPECT_EQ(GetJson(alice, std::string(api) + "?courseId=4103")["data"].toArray().size(), 5)
        << api;
  }
  const QJsonArray right{"D", "B", "E", "A", "C"};
  const QJsonValue refused =
      PostJson(alice, "/api/demo/submitPractice", {{"courseId", 4201}, {"answers", right}});
  EXPECT_NE(refused["code"].toInt(), 200);
  EXPECT_FALSE(refused["msg"].toString().isEmpty());
  EXPECT_EQ(
      PostJson(alice, "/api/demo/submitPractice",
               {{"courseId", 4103}, {"answers", QJsonArray{"E", "A", "C", "D", "B"}}})["code"],
      200);

  const QJsonArray courses = GetJson(alice, "/api/demo/summary")["users"][0]["courses"].toArray();
  const QJsonObject closed = courses[3].toObject();
  // The counts below are read by position, so make sure first that this position holds the closed
  // course.
  ASSERT_EQ(closed["courseId"].toInt(), 4201);
  EXPECT_EQ(closed["practiceSubmitted"].toInt(), 0);
  // A refused submission has its own counter and does not raise practiceSubmitted.
  EXPECT_EQ(closed["refusedSubmissions"].toInt(), 1);
  EXPECT_EQ(closed["score"].toString(), "");
  EXPECT_EQ(courses[2]["refusedSubmissions"].toInt(), 0);
  EXPECT_EQ(courses[2]["practiceSubmitted"].toInt(), 1);
}

// Submissions count over all users; a lost one gets not a byte back and leaves no record.
TEST_F(FaultsTest, LostSubmissionsGetNoAnswerAndLeaveNoRecord) {
  FaultOptions faults;
  // Submissions 2 and 3 get lost, so the order below is fixed: alice's is answered, bob's first
  // and carol's are lost, and bob's second is answered.
  faults.lostSubmissionsFrom = 2;
  faults.lostSubmissionsCount = 2;
  Start(faults);
  httplib::Client alice = SignedIn("alice");
  httplib::Client bob = SignedIn("bob");
  const std::string answers =
      QJsonDocument(
          QJsonObject{{"courseId", 4103}, {"answers", QJsonArray{"E", "A", "C", "D", "B"}}})
          .toJson(QJsonDocument::Compact)
          .toStdString();
  // Posts directly instead of through PostJson, because the test needs the transport error and not
  // just an empty body.
  auto submit = [&](httplib::Client& client) {
    return client.Post("/api/demo/submitPractice", answers, "application/json");
  };
  auto first = submit(alice);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  auto second = submit(bob);
  EXPECT_FALSE(second);
  // Read means that the request went out but no answer could be read, unlike a connection that was
  // never made.
  EXPECT_EQ(second.error(), httplib::Error::Read);
  // The third, by hand: the connection closes before any byte of an answer.
  auto signIn = Site().Get("/login?name=carol");
  ASSERT_TRUE(signIn);
  // Set-Cookie carries attributes after the first semicolon; a request sends back only the name
  // and value before it.
  const std::string cookie = signIn->get_header_value("Set-Cookie");
  // The raw exchange returns whatever bytes arrived, so an empty string rules out even a partial
  // status line.
  EXPECT_EQ(RawExchange(server_->SitePort(),
                        "POST /api/demo/submitPractice HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " +
                            cookie.substr(0, cookie.find(';')) +
                            "\r\nContent-Type: application/json\r\nContent-Length: " +
                            std::to_string(answers.size()) + "\r\n\r\n" + answers),
            "");
  auto fourth = submit(bob);
  ASSERT_TRUE(fourth);
  EXPECT_EQ(fourth->status, 200);

  const QJsonArray users = GetJson(alice, "/api/demo/summary")["users"].toArray();
  // The loop indexes expected by user, so a different number of users must stop the test here.
  ASSERT_EQ(users.size(), 3);
  const int expected[][2] = {{1, 0}, {1, 1}, {0, 1}};  // alice, bob, carol: recorded, lost
  for (qsizetype user = 0; user < users.size(); ++user) {
    const QJsonObject course = users[user]["courses"][2].toObject();
    ASSERT_EQ(course["courseId"].toInt(), 4103);
    EXPECT_EQ(course["practiceSubmitted"].toInt(), expected[user][0]) << user;
    EXPECT_EQ(course["lostSubmissions"].toInt(), expected[user][1]) << user;
  }
}

TEST_F(FaultsTest, AnswersComeLaterThanTheirQuestions) {
  FaultOptions faults;
  // With this delay one API gives the questions at once without ans, and the other gives them with
  // ans a second later.
  faults.answersDelay = milliseconds(1000);
  Start(faults);
  httplib::Client alice = SignedIn("alice");
  const QJsonArray questions =
      GetJson(alice, "/practice/listQuestions?courseId=4101&practiseSize=5")["data"].toArray();
  ASSERT_EQ(questions.size(), 5);
  for (const auto value : questions) {
    const QJsonObject question = value.toObject();
    EXPECT_FALSE(question.contains("ans"));
    EXPECT_EQ(question["options"].toArray().size(), 5);
  }
  const auto before = std::chrono::steady_clock::now();
  const QJsonArray answered =
      GetJson(alice, "/practice/queryCoursePractices?courseId=4101&practiseSize=5")["data"]
          .toArray();
  EXPECT_GE(std::chrono::steady_clock::now() - before, milliseconds(1000));
  ASSERT_EQ(answered.size(), 5);
  EXPECT_EQ(answered[0]["ans"].toString(), "A");
  // Equal ids let a client match the late answers to the questions it already has.
  EXPECT_EQ(answered[0]["id"], questions[0]["id"]) << "the same questions";
  // The pages learn from this setting that questions and answers come separately.
  EXPECT_TRUE(PageSettings()["answersApart"].toBool());
}

TEST_F(FaultsTest, GeneratedTrainingListsItsCourses) {
  // No faults, only a generated training of 12 courses.
  Start({}, 12);
  httplib::Client alice = SignedIn("alice");
  const QJsonValue list =
      GetJson(alice, "/student/listStudentProjCourseInfoAndStatus?userId=10001&trainingId=2025&");
  const QJsonArray projects = list["data"]["list"].toArray();
  ASSERT_EQ(projects.size(), 1);
  EXPECT_EQ(projects[0]["totalHour"].toString(), "12");
  const QJsonArray courses = projects[0]["courseList"].toArray();
  ASSERT_EQ(courses.size(), 12);
  // Index 11 is the twelfth and last course, with id 5012; it must have questions like the
  // built-in ones.
  EXPECT_EQ(courses[11]["id"].toInt(), 5012);
  EXPECT_EQ(GetJson(alice, "/practice/queryCoursePractices?courseId=5012")["data"].toArray().size(),
            5);
}

}  // namespace
}  // namespace autostudy::demo
