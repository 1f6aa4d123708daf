#include "server/faults.h"

namespace autostudy::demo {

Faults::Faults(FaultOptions options, Clock clock)
    : options_(std::move(options)), clock_(std::move(clock)) {}

bool Faults::OnVideoPage() {
  std::lock_guard lock(mutex_);
  ++videoPages_;
  const auto now = clock_();
  // The count is already at least 1 here, so a setting of 0 never matches.
  if (videoPages_ == options_.outage.afterVideoPage) outageOpened_ = now + options_.outage.delay;
  if (videoPages_ == options_.apiErrors.afterVideoPage)
    apiErrorsOpened_ = now + options_.apiErrors.delay;
  if (videoPages_ == options_.media404AfterVideoPage) media404Due_ = true;
  if (videoPages_ == options_.mediaStallAfterVideoPage) mediaStallDue_ = true;
  return videoPages_ == options_.expireSessionsAtVideoPage;
}

std::optional<std::chrono::steady_clock::time_point> Faults::OutageStart() const {
  std::lock_guard lock(mutex_);
  return outageOpened_;
}

// Call with mutex_ held. The window includes its opening instant and excludes its end.
bool Faults::Within(const FaultWindow& window,
                    const std::optional<std::chrono::steady_clock::time_point>& opened) const {
  if (!opened) return false;
  const auto now = clock_();
  return now >= *opened && now < *opened + window.length;
}

bool Faults::ApiErrorNow() const {
  std::lock_guard lock(mutex_);
  return Within(options_.apiErrors, apiErrorsOpened_);
}

MediaFault Faults::NextMedia() {
  std::lock_guard lock(mutex_);
  // With both faults due, the first request gets the 404 and the following one stalls.
  if (media404Due_) {
    media404Due_ = false;
    return MediaFault::kNotFound;
  }
  if (mediaStallDue_) {
    mediaStallDue_ = false;
    return MediaFault::kStall;
  }
  return MediaFault::kNone;
}

std::chrono::milliseconds Faults::PageDelay() {
  return RandomDelay(options_.pageDelayLow, options_.pageDelayHigh);
}

std::chrono::milliseconds Faults::ApiDelay() {
  return RandomDelay(options_.apiDelayLow, options_.apiDelayHigh);
}

std::chrono::milliseconds Faults::RandomDelay(std::chrono::milliseconds low,
                                              std::chrono::milliseconds high) {
  if (high.count() <= 0) return std::chrono::milliseconds(0);
  std::lock_guard lock(mutex_);
  return std::chrono::milliseconds(
      std::uniform_int_distribution<long long>(low.count(), high.count())(random_));
}

bool Faults::OnSubmission() {
  std::lock_guard lock(mutex_);
  ++submissions_;
  // From 3 with a count of 2, submissions 3 and 4 are lost.
  return options_.lostSubmissionsFrom > 0 && submissions_ >= options_.lostSubmissionsFrom &&
         submissions_ < options_.lostSubmissionsFrom + options_.lostSubmissionsCount;
}

}  // namespace autostudy::demo
