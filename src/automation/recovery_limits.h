#pragma once

// Every limit the study task's recovery works by, in one place: how long it waits for a page,
// a video, the platform's record and a practice, and how the pauses between reloads grow.

#include <array>
#include <chrono>

namespace autostudy::limits {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A round of the video wait.
inline constexpr seconds kRound{5};
// Pauses before the reloads of one page in a row; the last one repeats.
inline constexpr std::array<seconds, 4> kReloadPauses{seconds(5), seconds(10), seconds(20),
                                                      seconds(60)};

// A page whose course video has not shown for this long failed to load. Each such reload of
// the course doubles the patience, up to the maximum, so that a slow site still gets through.
inline constexpr seconds kVideoShowsLimit{20};
inline constexpr seconds kVideoShowsLimitMax{160};
// A page whose progress data has not arrived is waiting, not broken: its missing video counts
// only once the data is there, and the page is taken as failed after this long without it.
inline constexpr seconds kProgressDataLimit{120};
// A course video kept playing whose position has not moved for this long is stuck.
inline constexpr seconds kStandstillLimit{60};

// A course video that stands still under something none of the known dialogs is (a
// verification box, say) needs a person: the log reminds of it this often, and the course is
// given up after this long.
inline constexpr seconds kPersonReminderEvery{5 * 60};
inline constexpr seconds kPersonLimit{30 * 60};

// While the video plays but the platform's record (the progress line) does not rise, the log
// says so this often.
inline constexpr seconds kRecordNoticeEvery{60};
// The credit check waits this long for the fresh page's progress data; each time it runs out the
// next check waits twice as long, up to the maximum.
inline constexpr seconds kCreditLimit{60};
inline constexpr seconds kCreditLimitMax{600};
// Once the page's progress data has arrived, its line is given this long to show it.
inline constexpr seconds kCreditSettle{2};

// The waits for a page's answer (its record, its questions, its answers) look this often: a
// look is cheap, and every second lost here is lost between two courses.
inline constexpr milliseconds kLookEvery{250};

// The practice page's questions: looked for at most this long before a reload.
inline constexpr seconds kQuestionsLimit{30};
// Questions shown without their answers captured: the practice is reloaded once after this.
inline constexpr seconds kAnswersLimit{15};

// After a submission the course's video page must show the platform's record of it: its
// progress data is awaited this long per load, over at most this many loads that the site
// answered.
inline constexpr seconds kConfirmLimit{60};
inline constexpr int kConfirmLoads = 3;

// A course is given up, and the next one studied, after this many reloads of its pages that the
// site answered (a site that answers nothing is down, which is no course's fault: it is waited
// for without end) ...
inline constexpr int kCourseReloadLimit = 6;
// ... after this long without the platform's record rising once its video has played through
// (to its end, or starting again), since a platform may record only at the end ...
inline constexpr seconds kNoRecordLimit{30 * 60};
// ... after the fresh page showed the target not kept this many times ...
inline constexpr int kCreditRefusalLimit = 4;
// ... or after its practice could not be answered (no questions, no answers, nothing to tick)
// this many times.
inline constexpr int kPracticeRefusalLimit = 3;
// A practice is submitted at most this many times while the platform's record of it does not
// change; then it is left unconfirmed (some platforms allow only a few attempts).
inline constexpr int kSubmitAttempts = 2;

}  // namespace autostudy::limits
