/*
 * Keeps the per-user, per-course study tallies in memory and turns them into progress, practice
 * scores and a summary. SignIn hands out the id that the other calls need; an id or course that is
 * not known changes no course record. Watching runs from OpenWatch, which sets a time mark, to
 * ReportWatch, which credits time against that mark and moves it on. Person checks likewise pair
 * PersonCheckShown with PersonCheckEnded. The records in users_ are guarded by one non-recursive
 * mutex, so the private helpers expect it to be held already. SummaryText formats what SummaryJson
 * collects.
 */
#include "server/study_records.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>
#include <utility>

namespace autostudy::demo {
namespace {

// Inclusive: a best score of 60 passes and 59 does not.
constexpr int kPassScore = 60;

// The summary's names of each CourseEvent's count, in the enum's order.
constexpr const char* kEventMembers[kCourseEventCount] = {"videoPageLoads", "practicePageLoads",
                                                          "lostSubmissions", "refusedSubmissions"};

// The counts in the text summary: JSON member and text name.
constexpr std::pair<const char*, const char*> kTextCounts[] = {
    {"videoPageLoads", "video-pages"},
    {"practicePageLoads", "practice-pages"},
    {"emptySubmissions", "empty"},
    {"lostSubmissions", "lost"},
    {"refusedSubmissions", "refused"},
    {"playStarts", "play-starts"},
    {"mostPlayStartsInOneSecond", "most-plays-per-second"},
    {"tooFastReports", "too-fast-reports"}};

// Slack for a report against the time that passed: the page and the server clock apart.
constexpr double kReportSlackSeconds = 1.0;

// Reads the text as UTF-8, the encoding toStdString writes back in SummaryText.
QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

// Holds training by reference, so the caller must keep it alive as long as this object. A track
// length below 1 becomes 1, which keeps it from making a course zero seconds long, the divisor in
// ReachedPercent. The clock is called while mutex_ is held, so it must not call back into the
// locking methods.
StudyRecords::StudyRecords(const Training& training, int trackSeconds, Clock clock)
    : training_(training), trackSeconds_(std::max(1, trackSeconds)), clock_(std::move(clock)) {}

// The name is the identity: signing in again with the same name returns the same id and leaves the
// record untouched. Lookup and insertion share one lock, so two simultaneous sign-ins cannot
// create the same user twice.
int StudyRecords::SignIn(const std::string& name) {
  std::lock_guard lock(mutex_);
  for (const auto& [id, user] : users_) {
    if (user.name == name) return id;
  }
  UserRecord user{name, {}, 0};
  for (const Project& project : training_.projects) {
    for (const Course& course : project.courses) {
      if (!course.doneBefore) continue;
      CourseRecord& record = user.courses[course.id];
      // Full length and full score make ProgressLocked report the course as done, for a target of
      // at most 100, although no submission is counted.
      record.watchedSeconds = CourseSeconds(course);
      record.bestScore = 100;
    }
  }
  const int id = nextUserId_++;
  users_.emplace(id, std::move(user));
  return id;
}

// Gives an empty string for an unknown id.
std::string StudyRecords::UserName(int userId) const {
  std::lock_guard lock(mutex_);
  auto it = users_.find(userId);
  return it == users_.end() ? std::string() : it->second.name;
}

// Takes no lock because it reads only values fixed at construction; SignIn and ReachedPercent call
// it with mutex_ held, so locking here would deadlock. Three plays of a 30-second track make 90
// seconds.
int StudyRecords::CourseSeconds(const Course& course) const {
  return course.trackPlays * trackSeconds_;
}

std::string StudyRecords::MediaPath() const {
  return "/media/silence-" + std::to_string(trackSeconds_) + ".wav";
}

void StudyRecords::OpenWatch(int userId, int courseId) {
  std::lock_guard lock(mutex_);
  auto user = users_.find(userId);
  if (user == users_.end() || !FindCourse(training_, courseId)) return;
  // Opening again moves the mark to now, so time since the previous mark that was not yet reported
  // is never credited.
  user->second.courses[courseId].lastWatchMark = clock_();
}

std::optional<int> StudyRecords::ReportWatch(int userId, int courseId, double seconds) {
  std::lock_guard lock(mutex_);
  auto user = users_.find(userId);
  const Course* course = FindCourse(training_, courseId);
  if (user == users_.end() || !course) return std::nullopt;
  CourseRecord& record = user->second.courses[courseId];
  // Read once, so that the interval credited here ends exactly where the next one starts, with no
  // time counted twice or dropped between them.
  const auto now = clock_();
  // A zero, negative or non-finite claim credits nothing, but the mark still moves below, so that
  // stretch cannot be claimed later.
  if (record.lastWatchMark && std::isfinite(seconds) && seconds > 0) {
    const double elapsed = std::chrono::duration<double>(now - *record.lastWatchMark).count();
    // With 10 seconds passed, a claim of 10.8 credits 10 and is tolerated; a claim of 12 also
    // credits 10 but counts as too fast.
    record.watchedSeconds += std::min(seconds, elapsed);
    if (seconds > elapsed + kReportSlackSeconds) ++record.tooFastReports;
  }
  // Without an open page nothing is credited; the next report counts from here.
  record.lastWatchMark = now;
  return ReachedPercent(record, *course);
}

void StudyRecords::RecordPlayStarts(int userId, int courseId, const std::vector<double>& timesMs) {
  std::lock_guard lock(mutex_);
  auto user = users_.find(userId);
  if (user == users_.end() || !FindCourse(training_, courseId)) return;
  CourseRecord& record = user->second.courses[courseId];
  // A sliding window kept in the record between calls, so a burst split over two reports is still
  // seen whole. Starts at 0, 400, 999 and 1000 ms give sizes 1, 2, 3 and 3: the start at 0 drops
  // out when 1000 arrives, because the window is shorter than a full second.
  auto& recent = record.recentPlayStarts;
  for (const double time : timesMs) {
    if (!std::isfinite(time)) continue;
    ++record.playStarts;
    while (!recent.empty() && time - recent.front() >= 1000) recent.pop_front();
    recent.push_back(time);
    record.mostPlayStartsInOneSecond =
        std::max(record.mostPlayStartsInOneSecond, static_cast<int>(recent.size()));
  }
}

// One solved check settles the course for good. A known user without a record for the course still
// has the check due, while an unknown user never does. The lookup uses find, so asking creates no
// record.
bool StudyRecords::PersonCheckDue(int userId, int courseId) const {
  std::lock_guard lock(mutex_);
  auto user = users_.find(userId);
  if (user == users_.end()) return false;
  auto it = user->second.courses.find(courseId);
  return it == user->second.courses.end() || it->second.personChecksSolved == 0;
}

void StudyRecords::PersonCheckShown(int userId, int courseId) {
  std::lock_guard lock(mutex_);
  auto user = users_.find(userId);
  if (user == users_.end() || !FindCourse(training_, courseId)) return;
  CourseRecord& record = user->second.courses[courseId];
  // Counts showings, not checks: one check shown on two pages before it is solved gives 2 shown
  // and 1 solved.
  ++record.personChecksShown;
  // A page left with its check open shows it again; the time counts from the first.
  if (!record.personCheckOpenedAt) record.personCheckOpenedAt = clock_();
}

void StudyRecords::PersonCheckEnded(int userId, int courseId, double advancedSeconds, bool solved) {
  std::lock_guard lock(mutex_);
  auto user = users_.find(userId);
  if (user == users_.end() || !FindCourse(training_, courseId)) return;
  CourseRecord& record = user->second.courses[courseId];
  // Ignores an end without a showing, including a repeated end after the check was solved, so a
  // check cannot be counted as solved twice.
  if (!record.personCheckOpenedAt) return;
  if (std::isfinite(advancedSeconds) && advancedSeconds > 0)
    record.advancedDuringPersonCheck += advancedSeconds;
  // An unsolved end keeps personCheckOpenedAt, so the open time runs on. Shown at 5 s, left, shown
  // again at 20 s and solved at 25 s adds 20000 ms.
  if (!solved) return;
  ++record.personChecksSolved;
  record.personCheckOpen +=
      std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - *record.personCheckOpenedAt);
  record.personCheckOpenedAt.reset();
}

int StudyRecords::ReachedPercent(const CourseRecord& record, const Course& course) const {
  const double percent = 100.0 * record.watchedSeconds / CourseSeconds(course);
  // Rounds down, so 89.9 does not pass for a target of 90. The tiny addition offsets
  // floating-point error: ten credits of 0.1 s sum to just under 1, which would otherwise read as
  // 99% of a one-second course. The cap covers a video watched more than once.
  return std::min(100, static_cast<int>(std::floor(percent + 1e-9)));
}

// The caller must hold mutex_. A course without a record yields the default progress: 0 percent,
// no score, not started.
CourseProgress StudyRecords::ProgressLocked(const UserRecord& user, const Course& course) const {
  CourseProgress progress;
  auto it = user.courses.find(course.id);
  if (it == user.courses.end()) return progress;
  const CourseRecord& record = it->second;
  progress.reachedPercent = ReachedPercent(record, course);
  if (record.bestScore) progress.bestScore = std::to_string(*record.bestScore);
  if (progress.reachedPercent >= course.targetPercent && record.bestScore &&
      *record.bestScore >= kPassScore) {
    progress.courseState = 2;
  } else if (record.watchedSeconds > 0 || record.submissions > 0) {
    // A record alone is not a start: opening the page creates one, but the state stays 0 until
    // time is credited or answers are submitted.
    progress.courseState = 1;
  }
  return progress;
}

CourseProgress StudyRecords::Progress(int userId, int courseId) const {
  std::lock_guard lock(mutex_);
  auto user = users_.find(userId);
  const Course* course = FindCourse(training_, courseId);
  // An unknown user or course looks the same as a course not started.
  if (user == users_.end() || !course) return {};
  return ProgressLocked(user->second, *course);
}

std::optional<PracticeResult> StudyRecords::SubmitPractice(
    int userId, int courseId, const std::vector<std::string>& answers) {
  std::lock_guard lock(mutex_);
  auto user = users_.find(userId);
  const Course* course = FindCourse(training_, courseId);
  if (user == users_.end() || !course) return std::nullopt;
  PracticeResult result;
  result.total = static_cast<int>(course->questions.size());
  // Answers are matched by position and must be exactly the one expected character. Missing
  // answers count as wrong, and surplus ones are ignored.
  for (size_t i = 0; i < course->questions.size() && i < answers.size(); ++i) {
    if (answers[i] == std::string(1, course->questions[i].answer)) ++result.right;
  }
  // Adding half the divisor rounds to the nearest whole percent: 2 of 3 gives 201 / 3 = 67, and 1
  // of 8 gives 104 / 8 = 13. Without questions the score is 0.
  result.score = result.total ? (100 * result.right + result.total / 2) / result.total : 0;
  CourseRecord& record = user->second.courses[courseId];
  ++record.submissions;
  // An empty list of answers counts as an empty submission too, since all_of is true for no
  // elements.
  if (std::all_of(answers.begin(), answers.end(), [](const auto& a) { return a.empty(); }))
    ++record.emptySubmissions;
  if (ReachedPercent(record, *course) < course->targetPercent) ++record.submissionsBeforeTarget;
  // These describe the latest submission while bestScore keeps the highest, so the summary can
  // show 3/5 right beside a score of 100.
  record.lastRight = result.right;
  record.lastTotal = result.total;
  // Even a first score of 0 sets the value, which tells a failed practice from one never
  // submitted.
  record.bestScore = std::max(record.bestScore.value_or(0), result.score);
  return result;
}

void StudyRecords::Count(int userId, int courseId, CourseEvent event) {
  std::lock_guard lock(mutex_);
  auto user = users_.find(userId);
  if (user == users_.end() || !FindCourse(training_, courseId)) return;
  // The enum value is the array index, so the enumerators must stay numbered from 0 and
  // kCourseEventCount must match them; kEventMembers depends on the same order.
  ++user->second.courses[courseId].events[static_cast<int>(event)];
}

void StudyRecords::CountUnknownCourseVisit(int userId) {
  std::lock_guard lock(mutex_);
  auto user = users_.find(userId);
  // Kept on the user, because there is no catalog course whose record could hold it.
  if (user != users_.end()) ++user->second.unknownCourseVisits;
}

QJsonObject StudyRecords::SummaryJson() const {
  // Held for the whole walk, so the summary shows all users at one moment.
  std::lock_guard lock(mutex_);
  QJsonArray users;
  for (const auto& [id, user] : users_) {
    QJsonArray courses;
    for (const Project& project : training_.projects) {
      for (const Course& course : project.courses) {
        const CourseProgress progress = ProgressLocked(user, course);
        auto it = user.courses.find(course.id);
        // Untouched courses are listed too, with zeros from a default record; looking them up must
        // not add records in this const method.
        const CourseRecord record = it == user.courses.end() ? CourseRecord{} : it->second;
        QJsonObject entry{
            {"projectId", project.id},
            {"courseId", course.id},
            {"name", Q(course.name)},
            {"watchedPercent", progress.reachedPercent},
            {"targetPercent", course.targetPercent},
            {"practiceSubmitted", record.submissions},
            {"submittedBeforeTarget", record.submissionsBeforeTarget},
            {"answersRight", record.lastRight},
            {"answersTotal", record.lastTotal},
            {"score", Q(progress.bestScore)},
            {"courseState", progress.courseState},
            {"emptySubmissions", record.emptySubmissions},
            {"tooFastReports", record.tooFastReports},
            {"playStarts", record.playStarts},
            {"mostPlayStartsInOneSecond", record.mostPlayStartsInOneSecond},
            {"personChecksShown", record.personChecksShown},
            {"personChecksSolved", record.personChecksSolved},
            {"personCheckOpenMs", static_cast<qint64>(record.personCheckOpen.count())},
            {"advancedDuringPersonCheckMs",
             static_cast<qint64>(std::llround(1000 * record.advancedDuringPersonCheck))},
        };
        for (int event = 0; event < kCourseEventCount; ++event)
          entry[kEventMembers[event]] = record.events[event];
        courses.append(entry);
      }
    }
    users.append(QJsonObject{{"userId", id},
                             {"name", Q(user.name)},
                             {"unknownCourseVisits", user.unknownCourseVisits},
                             {"courses", courses}});
  }
  return QJsonObject{{"trainingId", training_.id}, {"users", users}};
}

std::string StudyRecords::SummaryText() const {
  // Takes and releases the lock itself, so this method must not hold it; the formatting below
  // works on the finished copy.
  const QJsonObject summary = SummaryJson();
  std::string text;
  for (const auto userValue : summary["users"].toArray()) {
    const QJsonObject user = userValue.toObject();
    const std::string name = user["name"].toString().toStdString();
    for (const auto courseValue : user["courses"].toArray()) {
      const QJsonObject course = courseValue.toObject();
      const QString score = course["score"].toString();
      text += "user=" + name + " course=" + std::to_string(course["courseId"].toInt()) +
              " name=" + course["name"].toString().toStdString() +
              " watched=" + std::to_string(course["watchedPercent"].toInt()) +
              "% target=" + std::to_string(course["targetPercent"].toInt()) +
              "% submitted=" + std::to_string(course["practiceSubmitted"].toInt()) +
              " right=" + std::to_string(course["answersRight"].toInt()) + "/" +
              std::to_string(course["answersTotal"].toInt()) +
              " score=" + (score.isEmpty() ? std::string("-") : score.toStdString());
      // Members are found by text, so a name here that differs from the one SummaryJson writes
      // would print 0 rather than fail. The inner name hides the user's name only inside this
      // loop.
      for (const auto& [member, name] : kTextCounts)
        text += std::string(" ") + name + "=" + std::to_string(course[member].toInt());
      text += " person-checks=" + std::to_string(course["personChecksSolved"].toInt()) + "/" +
              std::to_string(course["personChecksShown"].toInt()) + " advanced-during-check-ms=" +
              std::to_string(course["advancedDuringPersonCheckMs"].toInteger());
      text += "\n";
    }
    // One closing line per user, after the course lines, as these visits belong to no course.
    text += "user=" + name +
            " unknown-course-visits=" + std::to_string(user["unknownCourseVisits"].toInt()) + "\n";
  }
  return text;
}

}  // namespace autostudy::demo
