// Watching and practice as the server records them: real time caps the credited watching,
// submissions are scored against the course's answers, and the summary reports both.

#include <QJsonArray>
#include <cmath>

#include "demo_fixture.h"

namespace autostudy::demo {
namespace {

using std::chrono::seconds;

// Plays the part of the page scripts against the recording calls. A test opens the video page,
// moves the clock with AdvanceClock and then reports with Watch; in any other order there is no
// elapsed time to credit.
class StudyProgressTest : public DemoServerTest {
 protected:
  // Returns the percentage recorded after the report, not the share this report added. An answer
  // without that member reads as 0.
  int Watch(httplib::Client& client, double played, int courseId = 4101) {
    // The course id goes out as text here, while some practice posts below send a number; the
    // server has to take both.
    return PostJson(client, "/api/demo/watch",
                    {{"courseId", QString::number(courseId)},
                     {"seconds", played}})["data"]["studyPercent"]
        .toInt();
  }
  // Makes the progress request that starts the timing of a course. It does not load the page
  // document, so it adds nothing to videoPageLoads in the summary.
  void OpenVideoPage(httplib::Client& client, int courseId = 4101) {
    GetJson(client, "/video/getUserCoursePercent?userId=1&courseId=" + std::to_string(courseId) +
                        "&uuid=x");
  }
  // project and course are positions in the lists, not ids: 0 and 2 mean course 4103, the third of
  // the first project.
  QJsonValue ListedCourse(httplib::Client& client, int project, int course) {
    return GetJson(client, "/student/listStudentProjCourseInfoAndStatus?userId=1&trainingId=2024&a")
        ["data"]["list"][project]["courseList"][course];
  }
};

// Course 4101 lasts two plays of the 5-second track: 10 seconds, 1 second is 10%.
TEST_F(StudyProgressTest, WatchingCountsOnlyTimeThatReallyPassed) {
  httplib::Client client = SignedIn("alice");
  EXPECT_EQ(Watch(client, 3), 0) << "no video page open yet";
  OpenVideoPage(client);
  AdvanceClock(seconds(3));
  // The smaller of claimed and elapsed time counts: 3 of 10 seconds, which is 30%.
  EXPECT_EQ(Watch(client, 10), 30) << "claimed 10 s after 3 s";
  // The report before has used up the elapsed time, so this one adds the smaller of 5 and 0.
  EXPECT_EQ(Watch(client, 5), 30) << "no time passed since the last report";
  AdvanceClock(seconds(2));
  // Now the claim is the smaller one: 1.5 of 2 seconds bring the total to 4.5 of 10.
  EXPECT_EQ(Watch(client, 1.5), 45);
  // Two seconds are available before each of these, so it is the value itself that earns nothing.
  // Qt writes NaN into JSON as null, so the last case also covers a report without a number.
  for (double bad : {-5.0, 0.0, std::nan("")}) {
    AdvanceClock(seconds(2));
    EXPECT_EQ(Watch(client, bad), 45) << bad;
  }
  // State 1 lies between untouched (0) and done (2): some watching is recorded, but the target
  // isn't reached.
  EXPECT_EQ(ListedCourse(client, 0, 0)["qlrCourseState"]["courseState"].toInt(), 1);
  AdvanceClock(seconds(60));
  EXPECT_EQ(Watch(client, 60), 100) << "capped at the whole video";

  // Another user's watching is their own.
  httplib::Client bob = SignedIn("bob");
  // Read after alice has reached 100, so progress kept per course instead of per user would show
  // up here.
  EXPECT_EQ(ListedCourse(bob, 0, 0)["qlrCourseState"]["studyPercent"].toInt(), 0);
}

// A page that reports only every 90 s of wall time still has every second of it credited.
TEST_F(StudyProgressTest, LongHeartbeatIsCreditedWhole) {
  ServerOptions options;
  // With a 200-second track one second is half a percent, which makes rounding visible below.
  options.trackSeconds = 200;  // course 4103: one play, target 80 %
  StartServer(options);
  httplib::Client client = SignedIn("alice");
  OpenVideoPage(client, 4103);
  AdvanceClock(seconds(90));
  EXPECT_EQ(Watch(client, 90, 4103), 45);
  AdvanceClock(seconds(90));
  // The total is 179.5 of 200 seconds, or 89.75%, reported as 89: percentages are cut off, not
  // rounded up.
  EXPECT_EQ(Watch(client, 89.5, 4103), 89);
  AdvanceClock(seconds(90));
  // Of the claimed 91 seconds 90 count. The sum of 269.5 is then held at the 200 seconds of the
  // video.
  EXPECT_EQ(Watch(client, 91, 4103), 100) << "capped by the clock, then by the whole video";
}

// Every play event the page reports counts, and the most within any one second of the page's
// clock, over its reports too; a watching report claiming more than the time that passed counts
// as too fast.
TEST_F(StudyProgressTest, PlayStartsAndTooFastReportsAreCounted) {
  httplib::Client client = SignedIn("alice");
  auto plays = [&](QJsonArray times, const char* course = "4101") {
    PostJson(client, "/api/demo/playStarts", {{"courseId", course}, {"times", times}});
  };
  plays({1000, 2500, 2800});
  plays({3100, 3400, 3700});  // 2800..3700: four within one second
  plays({9000});
  plays({100, 200, 300, 400, 500, 600}, "999");
  OpenVideoPage(client);
  AdvanceClock(seconds(2));
  Watch(client, 2.5);
  Watch(client, 1.5);  // no time passed
  AdvanceClock(seconds(2));
  Watch(client, 4);
  const QJsonObject course = server_->Records().SummaryJson()["users"][0]["courses"][0].toObject();
  EXPECT_EQ(course["playStarts"].toInt(), 7);
  EXPECT_EQ(course["mostPlayStartsInOneSecond"].toInt(), 4);
  EXPECT_EQ(course["tooFastReports"].toInt(), 2);
}

// The score is the right answers as a percentage of the course's five questions, however many
// answers are sent. No video page is opened first, so scoring doesn't depend on watching.
TEST_F(StudyProgressTest, PracticeIsScoredAgainstTheCourseAnswers) {
  httplib::Client client = SignedIn("alice");
  // Course 4103's answers are E A C D B.
  struct Case {
    std::vector<QString> answers;
    int right;
    int score;
  };
  // Answers are compared by position, whole and case-sensitive. In the third case e and a don't
  // match and the blank is wrong, leaving C and B: 2 of 5, or 40. In the fifth, EA isn't E, but
  // the A after it is right. Answers beyond the fifth are ignored.
  const Case cases[] = {
      {{"E", "A", "C", "D", "B"}, 5, 100},
      {{"E", "A", "C", "D", "A"}, 4, 80},
      {{"e", "a", "C", "", "B"}, 2, 40},
      {{}, 0, 0},
      {{"EA", "A"}, 1, 20},
      {{"E", "A", "C", "D", "B", "A", "A"}, 5, 100},
  };
  for (const Case& c : cases) {
    QJsonArray answers;
    for (const QString& answer : c.answers) answers.append(answer);
    const QJsonObject result = PostJson(client, "/api/demo/submitPractice",
                                        {{"courseId", 4103}, {"answers", answers}})["data"]
                                   .toObject();
    EXPECT_EQ(result["right"].toInt(), c.right) << c.score;
    EXPECT_EQ(result["total"].toInt(), 5);
    EXPECT_EQ(result["score"].toInt(), c.score);
  }
}

TEST_F(StudyProgressTest, CourseIsDoneWhenTargetReachedAndPracticePassed) {
  httplib::Client client = SignedIn("alice");
  // Course 4103: one play of 5 s, target 80%.
  OpenVideoPage(client, 4103);
  AdvanceClock(seconds(4));
  // Four of five seconds give exactly 80%, so the done state further down shows that meeting the
  // target is enough; it need not be exceeded.
  EXPECT_EQ(Watch(client, 4, 4103), 80);
  const QJsonArray failing{"A", "A", "A", "A", "A"};
  PostJson(client, "/api/demo/submitPractice", {{"courseId", "4103"}, {"answers", failing}});
  // The target is met, but one right answer of five doesn't pass the practice, so the course stays
  // at 1.
  EXPECT_EQ(ListedCourse(client, 0, 2)["qlrCourseState"]["courseState"].toInt(), 1);
  EXPECT_EQ(ListedCourse(client, 0, 2)["qlrCourseState"]["practiseScore"].toString(), "20");

  const QJsonArray right{"E", "A", "C", "D", "B"};
  PostJson(client, "/api/demo/submitPractice", {{"courseId", "4103"}, {"answers", right}});
  // A poor attempt follows the perfect one on purpose: neither the score nor the done state may
  // fall back.
  PostJson(client, "/api/demo/submitPractice", {{"courseId", "4103"}, {"answers", failing}});
  const QJsonObject state = ListedCourse(client, 0, 2)["qlrCourseState"].toObject();
  EXPECT_EQ(state["courseState"].toInt(), 2);
  EXPECT_EQ(state["practiseScore"].toString(), "100") << "the best score counts";
  // The progress call must agree with the course list. It is sent without userId, so the session
  // decides whose score is returned.
  EXPECT_EQ(
      GetJson(client, "/video/getUserCoursePercent?courseId=4103&uuid=y")["data"]["pricticeScore"]
          .toString(),
      "100");
}

TEST_F(StudyProgressTest, SummaryReportsEveryCourseOfEveryUser) {
  httplib::Client client = SignedIn("alice");
  // Documents served per course: two video pages and one practice page of 4101; a video page of
  // an unknown course counts apart.
  for (const char* page : {"/videoPlayer?cId=4101", "/videoPlayer?cId=4101&uuid=",
                           "/usercenter/practice?courseId=4101", "/videoPlayer?cId=999"})
    ASSERT_EQ(client.Get(page)->status, 200) << page;
  OpenVideoPage(client);
  AdvanceClock(seconds(3));
  Watch(client, 3);
  const QJsonArray unanswered{"", "", "", "", ""};
  PostJson(client, "/api/demo/submitPractice", {{"courseId", 4101}, {"answers", unanswered}});
  const QJsonArray answers{"A", "C", "B", "E", "A"};
  PostJson(client, "/api/demo/submitPractice", {{"courseId", 4101}, {"answers", answers}});

  const QJsonValue summary = GetJson(client, "/api/demo/summary");
  const QJsonObject user = summary["users"][0].toObject();
  EXPECT_EQ(user["name"].toString(), "alice");
  const QJsonArray courses = user["courses"].toArray();
  ASSERT_EQ(courses.size(), 6);
  const QJsonObject first = courses[0].toObject();
  EXPECT_EQ(first["courseId"].toInt(), 4101);
  EXPECT_EQ(first["watchedPercent"].toInt(), 30);
  EXPECT_EQ(first["targetPercent"].toInt(), 90);
  EXPECT_EQ(first["practiceSubmitted"].toInt(), 2);
  EXPECT_EQ(first["submittedBeforeTarget"].toInt(), 2);
  EXPECT_EQ(first["answersRight"].toInt(), 4);
  EXPECT_EQ(first["answersTotal"].toInt(), 5);
  EXPECT_EQ(first["score"].toString(), "80");
  EXPECT_EQ(first["videoPageLoads"].toInt(), 2);
  EXPECT_EQ(first["practicePageLoads"].toInt(), 1);
  EXPECT_EQ(first["emptySubmissions"].toInt(), 1);
  EXPECT_EQ(first["lostSubmissions"].toInt(), 0);
  EXPECT_EQ(first["refusedSubmissions"].toInt(), 0);
  EXPECT_EQ(courses[1]["videoPageLoads"].toInt(), 0);
  EXPECT_EQ(user["unknownCourseVisits"].toInt(), 1);

  auto text = Site().Get("/api/demo/summary?format=text");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->get_header_value("Content-Type"), "text/plain; charset=utf-8");
  const std::string lines = text->body;
  EXPECT_NE(lines.find(Utf8(u8"user=alice course=4101 name=静脉输液操作规范 watched=30% "
                            u8"target=90% submitted=2 right=4/5 score=80 video-pages=2 "
                            u8"practice-pages=1 empty=1 lost=0 refused=0 play-starts=0 "
                            u8"most-plays-per-second=0 too-fast-reports=0 person-checks=0/0 "
                            u8"advanced-during-check-ms=0\n")),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find(Utf8(u8"user=alice course=4102 name=医院感染预防与控制 watched=100% "
                            u8"target=85% submitted=0 right=0/0 score=100 video-pages=0 "
                            u8"practice-pages=0 empty=0 lost=0 refused=0 play-starts=0 "
                            u8"most-plays-per-second=0 too-fast-reports=0 person-checks=0/0 "
                            u8"advanced-during-check-ms=0\n")),
            std::string::npos);
  EXPECT_NE(lines.find("user=alice course=4202 "), std::string::npos);
  EXPECT_NE(lines.find("user=alice unknown-course-visits=1\n"), std::string::npos);
}

}  // namespace
}  // namespace autostudy::demo
