#pragma once

#include <string>

namespace autostudy {

// What the capture has picked out of the site's responses, as texts. Every access holds the
// context's studyStateLock.
struct StudyState {
  std::string courseListJson;
  std::string answersJson;
  std::string userId;
  std::string trainingId;
  std::string videoUuid;
  std::string projectId;
  std::string coursewareJson;
  std::string courseProgressJson;
};

}  // namespace autostudy
