// The platform site: sign-in and sessions, the JSON shapes the tool reads, the page scripts'
// request addresses, requests with missing ids, and the silent track.

#include <gmock/gmock.h>

#include <QJsonArray>
#include <regex>

#include "demo_fixture.h"
#include "server/catalog.h"
#include "server/silent_wav.h"

namespace autostudy::demo {
namespace {

// The Location header exactly as a browser gets it (httplib's client decodes it).
std::string RawLocation(int port, const std::string& target) {
  // Connection: close asks the server to end the connection after this one reply, so the end of
  // the stream also marks the end of the answer.
  const std::string head = RawExchange(
      port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  // The leading line break ties the match to the start of a header line, and the search is
  // case-sensitive. Without a match the function returns an empty string, which no case below
  // expects, so a page that failed to redirect is reported as a mismatch.
  const size_t at = head.find("\r\nLocation: ");
  if (at == std::string::npos) return {};
  // Twelve characters are skipped: two for the line break and ten for the header name, colon and
  // space.
  const size_t from = at + 12;
  // The value runs to the next line break. If there were none, find would give npos, the count
  // would still be huge, and substr would stop at the end of the text.
  return head.substr(from, head.find("\r\n", from) - from);
}

// The root redirects to the index without mentioning sign-in; the other pages go to /login and
// carry their own address in next, without the leading slash. The address must be percent-encoded
// as a whole: with a bare & in the third case, trainingId=2024 would become a parameter of /login
// and be lost from next.
TEST_F(DemoServerTest, PagesSendVisitorsWithoutSessionToSignInAndBack) {
  httplib::Client client = Site();
  struct Case {
    const char* target;
    const char* location;
  };
  const Case cases[] = {
      {"/", "/usercenter/index"},
      {"/usercenter/index", "/login?next=usercenter%2Findex"},
      {"/usercenter/projectDtail?projectId=301&trainingId=2024",
       "/login?next=usercenter%2FprojectDtail%3FprojectId%3D301%26trainingId%3D2024"},
      {"/videoPlayer?uId=1&cId=4101", "/login?next=videoPlayer%3FuId%3D1%26cId%3D4101"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RawLocation(server_->SitePort(), c.target), c.location) << c.target;
  }
  // A forged session is no session.
  client.set_default_headers({{"Cookie", "DEMOSESSION=0123456789abcdef0123456789abcdef"}});
  // The cookie has the form of a real one, 32 hex digits, so a check of its form alone would
  // accept it; the id must belong to a session the server issued. Pages answer with a redirect,
  // whereas the API answers with JSON holding code 401, which a script can read.
  EXPECT_EQ(client.Get("/usercenter/index")->status, 302);
  const QJsonValue api = GetJson(client, "/user/getUserInfo");
  EXPECT_EQ(api["code"].toInt(), 401);
}

// A GET with a name in the query signs in at once, and next decides where the visitor lands. The
// first two addresses are followed, with the slash put back in front; the rest fall back to the
// index, as does an empty next.
TEST_F(DemoServerTest, SignInSetsSessionAndGoesToRelativePagesOnly) {
  httplib::Client client = Site();
  struct Case {
    std::string next;  // already encoded for the query
    const char* location;
  };
  // The last four decode to addresses that could leave the site or run script. For example,
  // %2F%2Fevil.example%2Fx becomes //evil.example/x, which a browser reads as a host name, and %5C
  // is a backslash, which browsers treat like a slash in web addresses.
  const Case cases[] = {
      {"usercenter%2FprojectDtail%3FprojectId%3D301%26trainingId%3D2024",
       "/usercenter/projectDtail?projectId=301&trainingId=2024"},
      {"usercenter/index", "/usercenter/index"},
      {"", "/usercenter/index"},
      {"%2F%2Fevil.example%2Fx", "/usercenter/index"},
      {"http%3A%2F%2Fevil.example%2F", "/usercenter/index"},
      {"javascript%3Aalert(1)", "/usercenter/index"},
      {"%5Cevil.example", "/usercenter/index"},
  };
  for (const Case& c : cases) {
    auto answer = client.Get(("/login?name=alice&next=" + c.next).c_str());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 302) << c.next;
    EXPECT_EQ(answer->get_header_value("Location"), c.location) << c.next;
    // regex_match must cover the whole header: exactly 32 lowercase hex digits, then the path and
    // HttpOnly, with the final .* leaving room for further attributes. The cookie is expected even
    // where next was replaced, because the sign-in itself succeeded.
    EXPECT_TRUE(std::regex_match(answer->get_header_value("Set-Cookie"),
                                 std::regex("DEMOSESSION=[0-9a-f]{32}; Path=/; HttpOnly.*")));
  }

  // The form posts the name; an empty name goes back to the form.
  auto posted = client.Post("/login", "name=bob&password=&next=usercenter%2Findex",
                            "application/x-www-form-urlencoded");
  ASSERT_TRUE(posted);
  // The form sends next in the request body, so the server must honour it there as well as in the
  // query. The password is empty and the sign-in still goes through: the name is enough.
  EXPECT_EQ(posted->get_header_value("Location"), "/usercenter/index");
  EXPECT_TRUE(posted->has_header("Set-Cookie"));
  auto empty =
      client.Post("/login", "name=&next=usercenter%2Findex", "application/x-www-form-urlencoded");
  // The redirect keeps next, so a visitor who corrects the name still reaches the page first asked
  // for. This value has passed through the client's decoding, hence the plain slash.
  EXPECT_EQ(empty->get_header_value("Location"), "/login?error=1&next=usercenter/index");
  EXPECT_FALSE(empty->has_header("Set-Cookie"));
  EXPECT_EQ(client.Get("/login")->status, 200);
}

// The user id must depend on the name and not on the session: two sign-ins as alice share one id,
// and bob gets another.
TEST_F(DemoServerTest, SessionNamesItsUserAndOneNameKeepsOneId) {
  httplib::Client alice = SignedIn("alice");
  httplib::Client bob = SignedIn("bob");
  httplib::Client aliceAgain = SignedIn("alice");
  const QJsonValue first = GetJson(alice, "/user/getUserInfo")["data"].toObject();
  EXPECT_EQ(first["userName"].toString(), "alice");
  // A key missing from both answers would compare equal here, as undefined on either side. The
  // next check would then fail, so the two lines together also show that userId is present.
  EXPECT_EQ(GetJson(aliceAgain, "/user/getUserInfo")["data"].toObject()["userId"], first["userId"]);
  EXPECT_NE(GetJson(bob, "/user/getUserInfo")["data"].toObject()["userId"], first["userId"]);
  // With a session these pages must load directly with 200 instead of redirecting to sign-in. The
  // charset matters because the pages contain Chinese text.
  for (const char* page : {"/usercenter/index", "/usercenter/projectDtail?projectId=301",
                           "/videoPlayer?cId=4101", "/usercenter/practice?courseId=4101"}) {
    auto answer = alice.Get(page);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << page;
    EXPECT_EQ(answer->get_header_value("Content-Type"), "text/html; charset=utf-8");
  }
}

// Follows the path from training to projects to courses. The ids found on the way (2024, 301,
// 4101) are the ones the other requests in these tests use.
TEST_F(DemoServerTest, CourseListHasProjectsCoursesAndStates) {
  httplib::Client client = SignedIn("alice");
  const QJsonValue trainings = GetJson(client, "/student/listStudentTrainingApp?userId=1&x=1");
  // Indexing a QJsonValue by a missing key or position gives undefined, and toInt then gives 0. A
  // changed shape therefore shows up as a failed check, not a crash.
  EXPECT_EQ(trainings["data"]["list"][0]["trainingId"].toInt(), 2024);

  const QJsonArray projects =
      GetJson(
          client,
          "/student/listStudentProjCourseInfoAndStatus?userId=1&trainingId=2024&p=1")["data"]
                                                                                     ["list"]
                                                                                         .toArray();
  // An assertion rather than an expectation, because the elements are indexed directly below and a
  // QJsonArray must not be read past its end.
  ASSERT_EQ(projects.size(), 2);
  const QJsonObject a = projects[0].toObject();
  EXPECT_EQ(a["id"].toInt(), 301);
  // The hours are JSON text, not a number. toString gives an empty string for a number, so this
  // pins the type as well as the value.
  EXPECT_EQ(a["totalHour"].toString(), "3");
  const QJsonArray aCourses = a["courseList"].toArray();
  ASSERT_EQ(aCourses.size(), 3);
  EXPECT_EQ(aCourses[0]["id"].toInt(), 4101);
  EXPECT_EQ(aCourses[0]["courseFieldID"].toInt(), 9101);
  EXPECT_EQ(aCourses[0]["name"].toString(), QString::fromUtf8(u8"静脉输液操作规范"));
  // An untouched course has state 0 and an empty score; a finished one, like the next, has state
  // 2. The score is text, so no practice yet stays distinct from a practice that scored 0.
  EXPECT_EQ(aCourses[0]["qlrCourseState"]["courseState"].toInt(), 0);
  EXPECT_EQ(aCourses[0]["qlrCourseState"]["practiseScore"].toString(), "");
  // Done in an earlier session: the tool skips its practice.
  EXPECT_EQ(aCourses[1]["qlrCourseState"]["courseState"].toInt(), 2);
  EXPECT_EQ(aCourses[1]["qlrCourseState"]["practiseScore"].toString(), "100");

  // The second project lists fewer hours than courses.
  const QJsonObject b = projects[1].toObject();
  EXPECT_EQ(b["totalHour"].toString(), "2");
  // A reader that took totalHour for the number of courses would stop one short here.
  EXPECT_EQ(b["courseList"].toArray().size(), 3);

  // This answer nests its list under data.data, where the two calls above use data.list. Readers
  // depend on each shape, so they can't be unified on one side alone.
  const QJsonArray projectCourses =
      GetJson(client,
              "/study/project/getProjectCourse?trainingId=2024&projectId=301")["data"]["data"]
          .toArray();
  ASSERT_EQ(projectCourses.size(), 3);
  EXPECT_EQ(projectCourses[2]["id"].toInt(), 4103);
  EXPECT_FALSE(projectCourses[2]["name"].toString().isEmpty());
}

TEST_F(DemoServerTest, VideoAndPracticeApisDescribeTheCourse) {
  httplib::Client client = SignedIn("alice");
  const QJsonValue courseware =
      GetJson(client,
              "/api/study/courseware/getCourseWareByCourse?courseId=4101&trainingId=2024")["data"]
          .toObject();
  EXPECT_EQ(courseware["courseFieldID"].toInt(), 9101);
  EXPECT_EQ(courseware["courseName"].toString(), QString::fromUtf8(u8"静脉输液操作规范"));
  // The address is relative to the site, and the 5 in the name is the track length in seconds.
  EXPECT_EQ(courseware["videoUrl"].toString(), "/media/silence-5.wav");

  const QJsonValue fresh =
      GetJson(client, "/video/getUserCoursePercent?userId=1&courseId=4101&uuid=u-1")["data"]
          .toObject();
  // The score key here is pricticeScore, while the course list uses practiseScore. Both spellings
  // are part of the answers' shape and must stay as they are.
  EXPECT_EQ(fresh["pricticeScore"].toString(), "");
  EXPECT_EQ(fresh["studyPercent"].toInt(), 0);
  const QJsonValue done =
      GetJson(client, "/video/getUserCoursePercent?userId=1&courseId=4102&uuid=u-2")["data"]
          .toObject();
  EXPECT_EQ(done["pricticeScore"].toString(), "100");
  // Course 4102 starts out finished: alice has just signed in and watched nothing, yet the
  // percentage and the score are both 100.
  EXPECT_EQ(done["studyPercent"].toInt(), 100);

  const QJsonArray questions =
      GetJson(client, "/practice/queryCoursePractices?courseId=4103&practiseSize=5")["data"]
          .toArray();
  // The expected answers come from the same catalog the server uses, so the loop proves that
  // questions arrive in catalog order with their own answers, not what the letters are.
  const Course* course = FindCourse(DemoTraining(), 4103);
  // Five is the practiseSize in the request. Checking the count first keeps an empty answer from
  // passing the loop unnoticed.
  ASSERT_EQ(questions.size(), 5);
  for (qsizetype i = 0; i < questions.size(); ++i) {
    EXPECT_EQ(questions[i]["ans"].toString(), QString(QChar(course->questions[i].answer)));
    EXPECT_EQ(questions[i]["options"].toArray().size(), 5);
  }
}

TEST_F(DemoServerTest, MissingIdsGetSaneAnswers) {
  httplib::Client client = SignedIn("alice");
  struct Case {
    const char* target;
    int code;
  };
  // The numbers are the code member of the JSON answer. Empty, unknown, non-numeric and absent ids
  // all give 404, and so does an empty project query; only the course list answers an empty
  // trainingId with 200.
  const Case apis[] = {
      {"/api/study/courseware/getCourseWareByCourse?courseId=&trainingId=2024", 404},
      {"/api/study/courseware/getCourseWareByCourse?courseId=99999", 404},
      {"/video/getUserCoursePercent?userId=10001&courseId=&uuid=x", 404},
      {"/practice/queryCoursePractices?courseId=&courseFieldID=&practiseSize=5", 404},
      {"/practice/queryCoursePractices?courseId=abc", 404},
      {"/practice/listQuestions?courseId=&practiseSize=5", 404},
      {"/study/project/getProjectCourse?trainingId=&projectId=", 404},
      {"/student/listStudentProjCourseInfoAndStatus?userId=&trainingId=&x=1", 200},
  };
  for (const Case& c : apis) {
    const QJsonValue answer = GetJson(client, c.target);
    EXPECT_EQ(answer["code"].toInt(), c.code) << c.target;
  }
  // The case is picked by position: apis[3] is the practice query with both ids empty. A row
  // inserted above it would shift the index.
  EXPECT_TRUE(GetJson(client, apis[3].target)["data"].toArray().isEmpty());
  EXPECT_TRUE(GetJson(client, apis[6].target)["data"]["list"].toArray().isEmpty());
  // The posting calls follow the same rule: an empty courseId here and no courseId at all in the
  // next call both give 404.
  EXPECT_EQ(PostJson(client, "/api/demo/watch", {{"courseId", ""}, {"seconds", 3}})["code"], 404);
  EXPECT_EQ(PostJson(client, "/api/demo/submitPractice", {{"answers", QJsonArray{"A"}}})["code"],
            404);

  // The pages themselves still load and tell the visitor; the visit is counted.
  for (const char* page :
       {"/videoPlayer?uId=10001&tId=2024&pId=302&cId=&showAds=0&practiseSize=5&uuid=&"
        "enableProgressShow=1",
        "/usercenter/practice?courseId=&courseFieldID=&trainingId=2024&projectId=302&courseName=&"
        "practiseSize=5"}) {
    auto answer = client.Get(page);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << page;
  }
  const QJsonValue summary = GetJson(client, "/api/demo/summary");
  // The total is 1 although two pages and several API calls came without a usable course id, so
  // counting API calls as visits would fail here.
  EXPECT_EQ(summary["users"][0]["unknownCourseVisits"].toInt(), 1);
}

// The tool recognises the pages' API calls by fragments of their addresses and reads and
// clicks page elements by selector: the scripts must build exactly those.
TEST_F(DemoServerTest, PageScriptsRequestTheAddressesTheToolRecognises) {
  httplib::Client client = SignedIn("alice");
  // Returns the page together with every script it links, so a fragment is found whether it stands
  // in the markup or in a script file.
  auto pageWithScripts = [&](const std::string& page) {
    std::string text = client.Get(page.c_str())->body;
    // Group 1 is the address. Only tags whose first attribute is src match; inline scripts need no
    // fetch because they are already in the page text.
    const std::regex script(R"re(<script src="([^"]+)")re");
    // The scripts are appended to a copy. The iterator below keeps positions inside text, and
    // growing that string could move its buffer and leave them dangling.
    std::string all = text;
    for (std::sregex_iterator it(text.begin(), text.end(), script), end; it != end; ++it) {
      auto answer = client.Get((*it)[1].str().c_str());
      EXPECT_TRUE(answer && answer->status == 200) << (*it)[1].str();
      // A failed fetch is already reported above; this test only avoids reading an empty result.
      // The fragments of that script are then reported as missing too.
      if (answer) all += answer->body;
    }
    return all;
  };
  struct Case {
    const char* page;
    std::vector<std::string> fragments;
  };
  // The fragments are script source, not finished addresses: quotes, plus signs and spacing count,
  // so merely reformatting a script can fail the test. Some stop early on purpose, such as the one
  // ending in '&, which leaves the rest of the address free to change.
  const Case cases[] = {
      {"/usercenter/index",
       {"'/student/listStudentTrainingApp?userId=' + user.userId + '&",
        "'/student/listStudentProjCourseInfoAndStatus?userId=' + user.userId +",
        "'&trainingId=' + training.trainingId + '&",
        "/usercenter/projectDtail?projectId=", "'/videoPlayer?uId='"}},
      {"/usercenter/projectDtail?projectId=301&trainingId=2024",
       {"'/study/project/getProjectCourse?trainingId=' + encodeURIComponent(trainingId) +",
        "'&projectId=' + encodeURIComponent(projectId))", "student/listStudentTrainingApp"}},
      {"/videoPlayer?cId=4101",
       {"'/api/study/courseware/getCourseWareByCourse?courseId='",
        "'/video/getUserCoursePercent?userId='", "'&uuid=' + uuid)", "class=\"plyr__controls\"",
        "aria-label=\"Play\"", "'Pause' : 'Play'", "class=\"video_dabiao\"",
        Utf8(u8"'达标要求：' + course.targetPercent + '%  当前进度：' + percent + '%'"),
        Utf8(u8"'达标要求：--%  当前进度：--%'"), "el-message-box__wrapper", "el-message-box__btns",
        Utf8(u8"class=\"el-button el-button--primary\"><span>确认</span>"), "dialog-footer",
        Utf8(u8"<span>继续学习</span>"), Utf8(u8"<span>我知道了</span>"), "'/api/demo/watch'"}},
      {"/usercenter/practice?courseId=4101",
       {"practiceAddress('/practice/queryCoursePractices')",
        "return path + '?courseId=' + encodeURIComponent(practice.courseId) +",
        "make('ul', 'sjm_options')", "make('label')", "LETTERS[k] + '. ' + text",
        "make('div', 'sjm_submit')", "link('" + Utf8(u8"提交") + "', 'javascript:void(0)')",
        "'/api/demo/submitPractice'"}},
  };
  for (const Case& c : cases) {
    const std::string text = pageWithScripts(c.page);
    for (const std::string& fragment : c.fragments)
      EXPECT_NE(text.find(fragment), std::string::npos) << c.page << ": " << fragment;
  }
}

TEST_F(DemoServerTest, SilentTrackIsPcmWavOfTheAskedLength) {
  httplib::Client client = Site();
  auto answer = client.Get("/media/silence-5.wav");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->get_header_value("Content-Type"), "audio/wav");
  const std::string& wav = answer->body;
  // The header takes 44 bytes: 12 for RIFF and WAVE, 24 for the format chunk and 8 for the head of
  // the data chunk. After it comes one byte per sample on one channel, so the length in bytes is
  // seconds times sample rate.
  ASSERT_EQ(wav.size(), 44u + 5u * kWavSampleRate);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(wav.substr(36, 4), "data");
  // 8-bit WAV samples are unsigned, so silence is the midpoint 0x80; zero would be the lowest
  // level. The search starts behind the header and must find no other value.
  EXPECT_EQ(wav.find_first_not_of('\x80', 44), std::string::npos) << "unsigned 8-bit silence";

  // Media elements fetch in ranges.
  auto range = client.Get("/media/silence-5.wav", {{"Range", "bytes=0-99"}});
  ASSERT_TRUE(range);
  EXPECT_EQ(range->status, 206);
  // Both ends of a byte range are inclusive, so 0-99 means 100 bytes.
  EXPECT_EQ(range->body.size(), 100u);

  // Only the course track is served.
  for (const char* target : {"/media/silence-0.wav", "/media/silence-4.wav", "/media/x.wav"})
    EXPECT_EQ(client.Get(target)->status, 404) << target;
}

// An hour's lecture: the track must stay small enough to serve and to hold once in memory.
TEST_F(DemoServerTest, HourLongTrackIsAValidWavOfModestSize) {
  ServerOptions options;
  options.trackSeconds = 3600;
  // The client is made only after this restart, so that it talks to the server with the long
  // track.
  StartServer(options);
  httplib::Client client = Site();
  // Bytes 0 to 43 are exactly the header, so the fields can be checked without fetching the whole
  // hour.
  auto head = client.Get("/media/silence-3600.wav", {{"Range", "bytes=0-43"}});
  ASSERT_TRUE(head);
  ASSERT_EQ(head->status, 206);
  const std::string& wav = head->body;
  ASSERT_EQ(wav.size(), 44u);
  // WAV numbers are little-endian, so the loop starts at the last byte and shifts towards the
  // first: bytes 08 00 give 0, then 0 shifted plus 8, which is 8. The cast keeps a byte of 0x80 or
  // more from being extended with sign bits.
  auto number = [&wav](size_t at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
      value = value << 8 | static_cast<unsigned char>(wav[at + i]);
    return value;
  };
  EXPECT_EQ(number(20, 2), 1u) << "PCM";
  EXPECT_EQ(number(22, 2), 1u) << "mono";
  EXPECT_EQ(number(24, 4), static_cast<uint32_t>(kWavSampleRate));
  EXPECT_EQ(number(34, 2), 8u) << "bits per sample";
  // This field counts sample bytes only; the 44 header bytes are left out here but included in the
  // total of Content-Range below.
  EXPECT_EQ(number(40, 4), 3600u * kWavSampleRate);
  EXPECT_EQ(head->get_header_value("Content-Range"),
            "bytes 0-43/" + std::to_string(44 + 3600 * kWavSampleRate));
  // The limit is 16 MiB, which for 3600 seconds allows a sample rate of at most 4660.
  EXPECT_LE(44 + 3600 * kWavSampleRate, 16 * 1024 * 1024);

  // A range with no start asks for the last bytes, here four. They must be samples, which shows
  // that the track really reaches its announced end.
  auto tail = client.Get("/media/silence-3600.wav", {{"Range", "bytes=-4"}});
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->body, std::string(4, '\x80'));
}

// A second server on ports in use must not start: sharing them would split the requests
// between the two, so that neither sees a whole training.
TEST_F(DemoServerTest, SecondServerOnThePortsInUseFailsToStart) {
  for (const bool siteTaken : {true, false}) {
    SCOPED_TRACE(siteTaken ? "the site's port" : "the update service's port");
    ServerOptions options = options_;
    options.sitePort = siteTaken ? server_->SitePort() : 0;
    options.updatePort = siteTaken ? 0 : server_->UpdatePort();
    DemoServer second(options, [] { return std::chrono::steady_clock::now(); });
    EXPECT_THAT(second.Start(), ::testing::StartsWith("cannot listen on 127.0.0.1:"));
  }
}

}  // namespace
}  // namespace autostudy::demo
