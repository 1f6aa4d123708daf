#include "automation/page_look.h"

#include "appcore/app_context.h"
#include "appcore/course_page.h"
#include "appcore/page_selectors.h"
#include "weblib/text.h"

namespace autostudy {
namespace {

// The part of an address before its query; sites add to and reorder their queries freely.
std::string WithoutQuery(const std::string& address) {
  const int64_t query = weblib::FindText(address, "?");
  return query == -1 ? address : address.substr(0, query - 1);
}

// The page an address shows: its path and, for sites that route by fragment, the fragment's path.
std::string PageOf(const std::string& address) {
  const int64_t fragment = weblib::FindText(address, "#");
  if (fragment == -1) return WithoutQuery(address);
  return WithoutQuery(address.substr(0, fragment - 1)) + WithoutQuery(address.substr(fragment - 1));
}

}  // namespace

PageLook TakePageLook(AppContext& context, const std::string& address, PageKind kind) {
  const auto browser = context.browser.Get();
  PageLook look;
  look.page = context.coursePage.Current();
  look.address = browser->CurrentAddress();
  // The sign-in page is another page than the one asked, with a password field.
  look.signIn = !look.address.empty() && PageOf(look.address) != PageOf(address) &&
                browser->CountElements(selectors::kPasswordField) > 0;
  if (kind == PageKind::kVideo) {
    const browser::VideoState video = browser->VideoNear(selectors::kPlayButton, 1);
    const std::string line = browser->ElementText(selectors::kProgressLine, 1);
    look.identity = browser->Identity();
    look.fromPage = ReadingIsFromPage(context, look.page, line, look.identity);
    if (look.fromPage) {
      look.video = video;
      look.reading = ReadProgressLine(line);
      look.knownDialog = KnownDialogOpen(*browser);
    }
  }
  if (kind == PageKind::kPractice) {
    look.optionLabels = browser->CountElements(selectors::kOptionLabels);
  }
  if (kind != PageKind::kVideo) look.identity = browser->Identity();
  look.progressRecord = context.study.Get(&StudyState::courseProgressJson);
  look.answers = context.study.Get(&StudyState::answersJson);
  look.progressDataArrived = context.coursePage.ProgressDataArrived();
  look.siteResponses = context.siteResponses;
  return look;
}

}  // namespace autostudy
