#pragma once

// How the study task rides out a site that misbehaves: pages that fail are reloaded with a
// growing pause, an expired sign-in waits for the user, a course video that is missing, fails or
// stands still is reloaded, and the platform's own freshly loaded page must confirm that a
// video's target was kept before its practice is opened. Every retry says why in the log, and a
// stop request ends every wait here within a second.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "automation/page_look.h"
#include "automation/recovery_limits.h"

namespace autostudy {

struct AppContext;

// Pauses before the reloads of one page in a row: 5, 10, 20, then every 60 seconds.
class RetryPacing {
 public:
  std::chrono::seconds Next();
  void Reset() { failures_ = 0; }

 private:
  int failures_ = 0;
};

class PageRecovery {
 public:
  explicit PageRecovery(AppContext& context) : context_(context) {}

  // Logs what went wrong and when the page will be reloaded, waits, reloads it; when the site
  // asks for a sign-in meanwhile, waits for that instead of wiping its form. False when a stop
  // was requested (nothing is reloaded then).
  bool Reload(const std::string& address, const std::string& reason);
  // The pause before the next retry; it grows with each failure in a row.
  std::chrono::seconds NextPause() { return pacing_.Next(); }
  // A successful page resets the pause to its first step.
  void PageWorks() { pacing_.Reset(); }
  // What interrupts any wait of a course, seen on its look before the wait decides: a stop, or
  // the site's sign-in page. That is waited out here: said once, then quietly until the user has
  // signed in again, then address is reopened; restart runs first, for the wait to begin its
  // page's patience anew. kSignedIn returns to the wait interrupted.
  enum class Interruption { kNone, kStopped, kSignedIn };
  Interruption Interrupted(const PageLook& look, const std::string& address,
                           const std::function<void()>& restart = {});
  // Waits in steps of at most a second; false as soon as a stop is requested.
  bool Pause(std::chrono::milliseconds duration);

 private:
  // False when a stop was requested.
  bool WaitOutSignIn(const std::string& address);

  AppContext& context_;
  RetryPacing pacing_;
};

// One course's video page. Whether the page works is judged by its course video (the one the
// player's button plays); the progress line is the platform's record, which may lag by minutes.
// A course whose page keeps failing while the site answers, or whose record does not rise, is
// given up: GiveUpReason says why.
class VideoWatch {
 public:
  // The page at address has just been opened.
  VideoWatch(AppContext& context, PageRecovery& recovery, std::string address)
      : context_(context), recovery_(recovery), address_(std::move(address)) {
    StartOver();
  }

  // After a round of the video wait: sees to an expired sign-in and reloads a page whose course
  // video is missing, failed or stands still. A page whose video plays is kept, however late the
  // platform's record; the log says so once a minute. False when a stop was requested.
  bool CheckRound();
  // Reloads the video page and waits for the platform's record on the fresh page: true as soon as
  // its line shows the target; false once its progress data has arrived without the target, or
  // its time is up, or the fresh page fails (then it is reloaded), and the watching goes on.
  bool ConfirmCredit();
  // Empty while the course is worth watching on.
  const std::string& GiveUpReason() const { return giveUpReason_; }

 private:
  // A page shown anew: its video and its record are judged from scratch.
  void StartOver();
  // Reloads the page with the backoff; a failure the site answered counts against the course,
  // and past the limit the course is given up instead.
  bool ReloadPage(const PageLook& look, const std::string& reason);
  bool SiteAnsweredSinceOpening(const PageLook& look) const;
  // The course video after elapsed more time: whether it plays (moves or has played to its end)
  // and, when the page must be reloaded, why.
  struct VideoCheck {
    bool plays = false;
    std::string fault;
  };
  VideoCheck CheckVideo(const PageLook& look, std::chrono::seconds elapsed);
  // A still video under an overlay none of the known dialogs is: true while a person is needed.
  bool AwaitPerson(const PageLook& look, std::chrono::seconds elapsed);
  // Follows the platform's record after elapsed more time of a working video.
  void FollowRecord(const PageLook& look, std::chrono::seconds elapsed);
  // Waits on the freshly opened page for its record; see ConfirmCredit.
  bool AwaitFreshRecord();

  AppContext& context_;
  PageRecovery& recovery_;
  const std::string address_;
  std::chrono::seconds withoutData_{0};
  std::chrono::seconds withoutVideo_{0};
  bool seenPlaying_ = false;
  std::chrono::seconds awaitingPerson_{0};
  std::chrono::seconds standstill_{0};
  double lastPosition_ = -1;
  std::chrono::seconds withoutRecord_{0};
  bool playedThrough_ = false;
  std::chrono::seconds sincePlayedThrough_{0};
  int64_t bestReached_ = -1;
  std::uint64_t responsesAtOpening_ = 0;
  std::chrono::seconds videoShowsLimit_ = limits::kVideoShowsLimit;
  std::chrono::seconds creditLimit_ = limits::kCreditLimit;
  int failedReloads_ = 0;
  int creditRefusals_ = 0;
  std::string giveUpReason_;
};

// Polls the practice page until its questions show (more than four option labels). Past the
// limit the page is reloaded once; a practice that still shows none, or whose answers arrive as
// an empty list, is taken as refused.
enum class QuestionsWait { kShown, kStopped, kRefused };
QuestionsWait WaitForQuestions(AppContext& context, PageRecovery& recovery,
                               const std::string& address);

// After the questions show: waits for the practice's answers to be captured; past the limit the
// page is reloaded once, and its questions awaited again.
enum class AnswersWait { kCaptured, kStopped, kMissing, kRefused };
AnswersWait WaitForAnswers(AppContext& context, PageRecovery& recovery, const std::string& address);

// The course's practice score as the video page's progress record (the one captured last)
// holds it; empty when it holds none.
std::string RecordedPracticeScore(AppContext& context);

// Opens the course's video page after a submission and reads the platform's record of the
// practice from its progress data: recorded when it holds a score that differs from
// scoreBefore, the record before the practice (a score appeared or changed).
enum class SubmissionRecord { kRecorded, kNotRecorded, kStopped };
SubmissionRecord ConfirmSubmission(AppContext& context, PageRecovery& recovery,
                                   const std::string& videoPage, const std::string& scoreBefore);

}  // namespace autostudy
