#pragma once

// One look at the page a course's wait is on, taken once per round: every wait of a course
// decides from it, and only here is the page tested for the site's sign-in page.

#include <cstdint>
#include <optional>
#include <string>

#include "automation/progress_line.h"
#include "kitapi/kit_interface.h"

namespace autostudy {

struct AppContext;

// What a wait needs of the page beyond what every page shows.
enum class PageKind {
  kVideo,     // the course video, its progress line and the known dialogs
  kPractice,  // the practice's option labels
  kRecord,    // nothing beyond the captured records
};

struct PageLook {
  std::string address;  // the address the browser shows
  browser::PageIdentity identity;
  std::uint64_t page = 0;  // the course page the look began on
  // The site sent the browser away from the address asked to its sign-in page.
  bool signIn = false;
  // Whether the video page's readings below come from the page opened; they stay empty when not.
  bool fromPage = false;
  browser::VideoState video;
  std::optional<ProgressReading> reading;
  bool knownDialog = false;
  int optionLabels = 0;
  // The records captured from the site's responses, and how many responses it sent so far.
  std::string progressRecord;
  std::string answers;
  bool progressDataArrived = false;
  std::uint64_t siteResponses = 0;
};

// Looks at the page the task opened at address, reading what kind needs.
PageLook TakePageLook(AppContext& context, const std::string& address, PageKind kind);

}  // namespace autostudy
