#pragma once

// Faults the demo platform can show on request, the way real sites and networks misbehave:
// slow pages, an outage, a window of API errors, an expired session, a missing or stalled video,
// a closed practice, lost submissions and late answers. Each is off by default. Video pages and
// practice submissions are counted from 1 in the order the server receives them.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <random>

namespace autostudy::demo {

// A window that opens delay after the afterVideoPage-th video page and lasts length.
struct FaultWindow {
  int afterVideoPage = 0;  // 0: never
  std::chrono::milliseconds delay{0};
  std::chrono::milliseconds length{0};
};

struct FaultOptions {
  std::chrono::milliseconds pageDelayLow{0};  // HTML pages wait low..high before the first byte
  std::chrono::milliseconds pageDelayHigh{0};
  std::chrono::milliseconds apiDelayLow{0};  // the APIs wait low..high before they answer
  std::chrono::milliseconds apiDelayHigh{0};
  std::chrono::milliseconds slowHtml{0};    // an HTML page's body trickles out over this long
  FaultWindow outage;                       // the site refuses connections
  FaultWindow apiErrors;                    // the APIs answer HTTP 500 with an HTML body
  int expireSessionsAtVideoPage = 0;        // that video page finds every session gone
  int media404AfterVideoPage = 0;           // the next media request answers 404
  int mediaStallAfterVideoPage = 0;         // the next media request stops after 30 % of its
  std::chrono::milliseconds mediaStall{0};  // bytes for this long, then goes on
  int practiceClosedCourse = 0;             // that course of the catalog (from 1) has no practice
  int lostSubmissionsFrom = 0;              // from that submission (over all users) this many
  int lostSubmissionsCount = 0;             // get no answer at all
  std::chrono::milliseconds answersDelay{0};  // the answers come this long after the questions
};

enum class MediaFault { kNone, kNotFound, kStall };

class Faults {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  Faults(FaultOptions options, Clock clock);

  const FaultOptions& Options() const { return options_; }

  // A video page is served. True when every session must expire now.
  bool OnVideoPage();
  // When the outage begins, once the page that starts it has been served.
  std::optional<std::chrono::steady_clock::time_point> OutageStart() const;
  bool ApiErrorNow() const;
  // What the next media request meets; each media fault happens once.
  MediaFault NextMedia();
  std::chrono::milliseconds PageDelay();
  std::chrono::milliseconds ApiDelay();
  // A practice submission arrived. True when it must be lost.
  bool OnSubmission();

 private:
  // A delay drawn evenly from low..high; none when high is 0.
  std::chrono::milliseconds RandomDelay(std::chrono::milliseconds low,
                                        std::chrono::milliseconds high);
  bool Within(const FaultWindow& window,
              const std::optional<std::chrono::steady_clock::time_point>& opened) const;

  const FaultOptions options_;
  const Clock clock_;
  mutable std::mutex mutex_;
  int videoPages_ = 0;
  int submissions_ = 0;
  std::optional<std::chrono::steady_clock::time_point> outageOpened_;
  std::optional<std::chrono::steady_clock::time_point> apiErrorsOpened_;
  bool media404Due_ = false;
  bool mediaStallDue_ = false;
  std::minstd_rand random_{2024};
};

}  // namespace autostudy::demo
