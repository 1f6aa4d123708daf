#pragma once

// How the study task rides out a site that misbehaves: pages that fail to load or show an
// error are reloaded with a growing pause, an expired sign-in waits for the user, a video that
// fails or stops advancing is reloaded, and the platform's own freshly loaded page must confirm
// that a video's target was kept before its practice is opened. Every retry says why in the log,
// and a stop request ends every wait here within a second.

#include <chrono>
#include <cstdint>
#include <string>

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

  // Logs what went wrong and when the page will be reloaded, waits, reloads it. False when a
  // stop was requested meanwhile (nothing is reloaded then).
  bool Reload(const std::string& address, const std::string& reason);
  // A successful page resets the pause to its first step.
  void PageWorks() { pacing_.Reset(); }
  // When the browser shows the site's sign-in page: says once that the sign-in has expired,
  // waits quietly until the user has signed in again, then reopens address. False when a stop
  // was requested; true otherwise (also when the sign-in page was not showing).
  bool WaitOutSignIn(const std::string& address);
  bool OnSignInPage();
  // Waits in one-second steps; false as soon as a stop is requested.
  bool Pause(std::chrono::seconds duration);

 private:
  AppContext& context_;
  RetryPacing pacing_;
};

// One course's video page, checked after each round of the video wait.
class VideoWatch {
 public:
  // A round of the video wait lasts this long.
  static constexpr std::chrono::seconds kRound{5};

  VideoWatch(AppContext& context, PageRecovery& recovery, std::string address)
      : context_(context), recovery_(recovery), address_(std::move(address)) {}

  // Sees to an expired sign-in, a video that reported a media error, a page without its progress
  // line and a video that does not advance. False when a stop was requested.
  bool CheckRound();
  // Reloads the video page and reads the progress line of the freshly loaded page: true when
  // the platform kept the target; otherwise says so and the watching goes on, on a page reloaded
  // again when the fresh one never showed its line.
  bool ConfirmCredit();

 private:
  // A page shown anew: its line and its advance are judged from scratch.
  void StartOver();
  bool ReloadPage(const std::string& reason);

  AppContext& context_;
  PageRecovery& recovery_;
  const std::string address_;
  std::chrono::seconds withoutLine_{0};
  std::chrono::seconds withoutAdvance_{0};
  int64_t bestReached_ = -1;
};

// Polls the practice page until its questions show (more than four option labels). Past the
// limit the page is reloaded once; a practice that still shows none is taken as refused.
enum class QuestionsWait { kShown, kStopped, kRefused };
QuestionsWait WaitForQuestions(AppContext& context, PageRecovery& recovery,
                               const std::string& address);

}  // namespace autostudy
