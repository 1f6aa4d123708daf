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
inline constexpr seconds kVideoShowsLimitMax{320};
// A course video kept playing whose position has not moved for this long is stuck.
inline constexpr seconds kStandstillLimit{60};

// While the video plays but the platform's record (the progress line) does not rise, the log
// says so this often.
inline constexpr seconds kRecordNoticeEvery{60};
// The credit check waits this long for the fresh page's progress data; each time it runs out the
// next check waits twice as long, up to the maximum.
inline constexpr seconds kCreditLimit{60};
inline constexpr seconds kCreditLimitMax{600};
// Once the page's progress data has arrived, its line is given this long to show it.
inline constexpr seconds kCreditSettle{2};

// The practice page's questions: polled this often, for at most this long before a reload.
inline constexpr milliseconds kQuestionsPoll{250};
inline constexpr seconds kQuestionsLimit{30};

}  // namespace autostudy::limits
