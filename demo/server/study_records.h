#pragma once

// What each demo user has done: how long each course video was really watched, which practice
// answers were submitted and how they scored. Shared by all request threads.

#include <QJsonObject>
#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/catalog.h"

namespace autostudy::demo {

struct CourseProgress {
  int reachedPercent = 0;
  std::string bestScore;  // decimal, empty before the first submission
  int courseState = 0;    // 0 not started, 1 under way, 2 done (target reached and practice passed)
};

// What the summary counts per user and course besides watching and scores.
enum class CourseEvent {
  kVideoPageLoad,      // a video page document served
  kPracticePageLoad,   // a practice page document served
  kLostSubmission,     // a submission whose connection was closed without an answer
  kRefusedSubmission,  // a submission refused (the practice is closed)
};
inline constexpr int kCourseEventCount = 4;

struct PracticeResult {
  int right = 0;
  int total = 0;
  int score = 0;
};

class StudyRecords {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  StudyRecords(const Training& training, int trackSeconds, Clock clock);

  // The user's id; a new name gets the next id and the courses done before.
  int SignIn(const std::string& name);
  std::string UserName(int userId) const;

  // Seconds of the course's video, and the text of its player's media address.
  int CourseSeconds(const Course& course) const;
  std::string MediaPath() const;

  // A video page opened the course: reports count from now on.
  void OpenWatch(int userId, int courseId);
  // Credits at most the time that really passed since the page opened or last reported, so a
  // page cannot claim more than it played. The reached percentage afterwards; nullopt for an
  // unknown course. A report that claims over a second more than that counts as too fast.
  std::optional<int> ReportWatch(int userId, int courseId, double seconds);
  // The page's course video started playing at these times (each play event it reports, in ms
  // of the page's clock, oldest first).
  void RecordPlayStarts(int userId, int courseId, const std::vector<double>& timesMs);
  // Whether the course's check for a person is still to be passed.
  bool PersonCheckDue(int userId, int courseId) const;
  void PersonCheckShown(int userId, int courseId);
  // The page solved its check, or was left with it open (it shows again on the next page);
  // advancedSeconds: how far the video's position moved while the page showed it.
  void PersonCheckEnded(int userId, int courseId, double advancedSeconds, bool solved);

  CourseProgress Progress(int userId, int courseId) const;
  std::optional<PracticeResult> SubmitPractice(int userId, int courseId,
                                               const std::vector<std::string>& answers);
  void Count(int userId, int courseId, CourseEvent event);
  void CountUnknownCourseVisit(int userId);

  QJsonObject SummaryJson() const;
  // One line per user and course, e.g.
  // "user=alice course=4101 name=静脉输液操作规范 watched=95% target=90% submitted=1 right=5/5
  // score=100 video-pages=1 practice-pages=1 empty=0 lost=0 refused=0 play-starts=1
  // most-plays-per-second=1 too-fast-reports=0 person-checks=0/0 advanced-during-check-ms=0"
  std::string SummaryText() const;

 private:
  struct CourseRecord {
    double watchedSeconds = 0;
    std::optional<std::chrono::steady_clock::time_point> lastWatchMark;
    int submissions = 0;
    int submissionsBeforeTarget = 0;  // made while the video was short of its target
    int emptySubmissions = 0;         // with every answer empty
    std::array<int, kCourseEventCount> events{};
    int lastRight = 0;
    int lastTotal = 0;
    std::optional<int> bestScore;
    int tooFastReports = 0;
    int playStarts = 0;
    std::deque<double> recentPlayStarts;  // page clock ms, within a second of the latest
    int mostPlayStartsInOneSecond = 0;
    int personChecksShown = 0;
    int personChecksSolved = 0;
    std::optional<std::chrono::steady_clock::time_point> personCheckOpenedAt;
    std::chrono::milliseconds personCheckOpen{0};  // shown to solved, over all checks
    double advancedDuringPersonCheck = 0;          // seconds of the video's position
  };
  struct UserRecord {
    std::string name;
    std::map<int, CourseRecord> courses;
    int unknownCourseVisits = 0;
  };

  CourseProgress ProgressLocked(const UserRecord& user, const Course& course) const;
  int ReachedPercent(const CourseRecord& record, const Course& course) const;

  const Training& training_;
  const int trackSeconds_;
  const Clock clock_;
  mutable std::mutex mutex_;
  std::map<int, UserRecord> users_;
  int nextUserId_ = 10001;
};

}  // namespace autostudy::demo
