#pragma once

// The ways in which real platforms differ from this demo's own habits, each chosen on the
// command line: the scheme, the success code of the JSON answers, the sign-in address, how the
// video page's progress line looks before its data arrives, how late that data comes, how often
// watching is reported, an intro clip beside the course video, the site as one document with
// hash routes, a player whose play() always plays, and a check for a person.

#include <QJsonValue>
#include <chrono>
#include <optional>
#include <string>

namespace autostudy::demo {

// The "code" member of a success answer: 200, 0, "0000", or no member at all.
enum class SuccessCode { k200, kZero, kZeroText, kNone };

struct SiteConventions {
  bool https = false;  // the site shares the update service's certificate and key
  SuccessCode successCode = SuccessCode::k200;
  std::string signInPath = "/login";
  bool lineTemplate = true;  // the progress line reads "--%" until its data has arrived
  std::chrono::seconds progressDelay{0};  // the progress data's answer waits this long
  std::chrono::seconds heartbeat{0};      // 0: a report every second and on pause and end
  bool introClip = false;                 // a small second video whose source is missing
  // Set: one document at "/" with the pages as hash routes, the old page staying this long after
  // a route change; a video route to another course reuses the page.
  std::optional<std::chrono::milliseconds> singlePage;
  // The play button plays even while a prompt is open; the page's guard pauses once playback runs.
  bool realPlayer = false;
  // Not 0: after this much of a course video an unknown overlay stops it until solved.
  std::chrono::seconds personCheck{0};

  bool operator==(const SiteConventions&) const = default;
};

// The value of the "code" member of success answers; undefined for SuccessCode::kNone.
QJsonValue SuccessCodeValue(SuccessCode code);

// The script the pages load first: what they need to know of the conventions (and whether the
// practice's answers come apart from its questions).
std::string ConventionsScript(const SiteConventions& conventions, bool answersApart);

}  // namespace autostudy::demo
