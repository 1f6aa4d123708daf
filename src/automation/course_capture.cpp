#include "automation/course_capture.h"

#include <optional>
#include <string_view>

#include "appcore/activity_log.h"
#include "appcore/app_context.h"
#include "appcore/course_page.h"
#include "automation/response_shape.h"
#include "platform/codepage.h"
#include "weblib/text.h"

namespace autostudy {
namespace {

bool AddressHas(const std::string& address, std::string_view fragment) {
  return weblib::FindText(address, fragment) != -1;
}

// The text after the last marker, up to the next "&" when a further parameter follows.
std::string LastParameterValue(const std::string& address, std::string_view marker) {
  std::string value = weblib::TextAfterLast(address, marker);
  if (weblib::FindText(value, "&") != -1) value = weblib::TextBeforeFirst(value, "&");
  return value;
}

}  // namespace

std::string DecodeResponseBody(const std::string& body) {
  // Base64 is ASCII, which reads the same in GBK and UTF-8; any other byte fails the decoding
  // either way, so the body needs no code-page conversion before it.
  std::optional<std::string> bytes = weblib::Base64Decode(body);
  if (!bytes) return {};
  std::string_view utf8 = *bytes;
  utf8 = utf8.substr(0, utf8.find('\0'));
  return platform::Utf8ToGbk(utf8);
}

void OnResourceResponse(AppContext& context, int /*value*/, const std::string& address,
                        const std::string& /*request*/, const std::string& /*headers*/,
                        const std::string& base64Body) {
  ++context.siteResponses;
  // The body is decoded at most once, and outside the lock: course lists can be large.
  std::optional<std::string> decoded;
  auto body = [&]() -> const std::string& {
    if (!decoded) decoded = DecodeResponseBody(base64Body);
    return *decoded;
  };
  // An error page or error answer is no data: it is left out, and the log says so.
  auto data = [&](CapturedData kind) -> std::optional<std::string> {
    if (HasExpectedShape(kind, body())) return body();
    AddLogLine(context, "返回数据有误,未保存 " + address);
    return std::nullopt;
  };

  if (AddressHas(address, "listStudentProjCourseInfoAndStatus")) {
    if (auto courseList = data(CapturedData::kCourseList)) {
      std::string userId = weblib::TextBetween(address, "userId=", "&");
      std::string trainingId = weblib::TextBetween(address, "trainingId=", "&");
      context.study.Update([&](StudyState& state) {
        state.userId = userId;
        state.trainingId = trainingId;
        state.courseListJson = std::move(*courseList);
      });
      AddLogLine(context, "课程已收集完成 uid=" + userId + " tid=" + trainingId);
    }
  }

  if (AddressHas(address, "practice/queryCoursePractices")) {
    if (auto answers = data(CapturedData::kAnswers)) {
      context.study.SetIfEmpty(&StudyState::answersJson, std::move(*answers));
      AddLogLine(context, "答案已收集完成3333333333333333333333");
    }
  }

  if (AddressHas(address, "video/getUserCoursePercent")) {
    std::string videoUuid = LastParameterValue(address, "uuid=");
    context.study.Set(&StudyState::videoUuid, videoUuid);
    AddLogLine(context, "获取.uuid " + videoUuid);
    if (auto progress = data(CapturedData::kProgress)) {
      context.study.SetIfEmpty(&StudyState::courseProgressJson, std::move(*progress));
      NoteProgressData(context);
    }
  }

  if (AddressHas(address, "study/project/getProjectCourse?trainingId")) {
    std::string projectId = LastParameterValue(address, "&projectId=");
    context.study.Set(&StudyState::projectId, projectId);
    AddLogLine(context, "获取.pid " + projectId);
    if (auto courseList = data(CapturedData::kProjectCourses)) {
      std::string trainingId = weblib::TextBetween(address, "trainingId=", "&");
      std::string userId;
      context.study.Update([&](StudyState& state) {
        state.trainingId = trainingId;
        state.courseListJson = std::move(*courseList);
        userId = state.userId;
      });
      AddLogLine(context, "课程已收集完成 uid=" + userId + " tid=" + trainingId);
    }
  }

  if (AddressHas(address, "student/listStudentTrainingApp?userId")) {
    std::string userId =
        std::to_string(weblib::IntegerValue(weblib::TextBetween(address, "userId=", "&")));
    context.study.Set(&StudyState::userId, std::move(userId));
  }

  if (AddressHas(address, "api/study/courseware/getCourseWareByCourse")) {
    if (auto courseware = data(CapturedData::kCourseware))
      context.study.SetIfEmpty(&StudyState::coursewareJson, std::move(*courseware));
  }
}

}  // namespace autostudy
