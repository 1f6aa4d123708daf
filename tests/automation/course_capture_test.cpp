/*
 * Checks how a response seen by the browser ends up in the study state: fragments of its address
 * decide which fields it fills, its Base64 body is decoded to GBK text, and that text is stored
 * only if its data has the form this kind of address needs. The tests hand responses straight to
 * OnResourceResponse, then compare a snapshot of the state and the lines in the window's log.
 * State and log gather up over the responses of one harness, so tables take a new harness for each
 * case, while tests about the order of responses keep using the fixture's own.
 */
#include "automation/course_capture.h"

#include <gtest/gtest.h>

#include <map>

#include "automation_test_support.h"

namespace autostudy::test {
namespace {

using FieldMap = std::map<std::string, std::string>;

// The fields that hold a text, by name.
FieldMap Fields(const StudyState& state) {
  // A text field added to StudyState has to be added here too, or a change to it goes unnoticed by
  // the comparisons below.
  const FieldMap all = {{"courseListJson", state.courseListJson},
                        {"answersJson", state.answersJson},
                        {"userId", state.userId},
                        {"trainingId", state.trainingId},
                        {"videoUuid", state.videoUuid},
                        {"projectId", state.projectId},
                        {"coursewareJson", state.coursewareJson},
                        {"courseProgressJson", state.courseProgressJson}};
  // Empty fields are left out, so an expected map lists just what is filled, and a field filled by
  // mistake shows up as an extra entry.
  FieldMap filled;
  for (const auto& [name, value] : all) {
    if (!value.empty()) filled[name] = value;
  }
  return filled;
}

class CaptureTest : public ::testing::Test {
 protected:
  void Respond(const std::string& address, const std::string& base64Body) {
    OnResourceResponse(*harness_.context, 7, address, "request", "headers", base64Body);
  }
  StudyState State() { return harness_.context->study.Snapshot(); }
  void SetState(const StudyState& state) {
    // Replaces the whole state in one update, including the fields that the caller left empty.
    harness_.context->study.Update([&](StudyState& stored) { stored = state; });
  }
  std::vector<std::string> Log() { return LogMessagesInOrder(harness_.context->window); }

  // The test framework builds a new fixture for each test, so no state or log carries over. The
  // reference stays valid because a harness is never freed.
  Harness& harness_ = NewHarness();
};

// The default body holds both a list and a data array inside data, so it suits either kind of
// course list. Answers need an array directly under data, which is why that case brings its own
// body.
struct AddressCase {
  const char* name;
  std::string address;
  FieldMap expected;  // starting from a state that holds userId "old"
  std::vector<std::string> log;
  std::string body = R"({"code":200,"data":{"list":[],"data":[]}})";  // JSON of the response
};

TEST_F(CaptureTest, EachAddressKindFillsItsFieldsAndLogs) {
  const std::string json = R"({"code":200,"data":{"list":[],"data":[]}})";
  const std::string answers = R"({"code":200,"data":[{"ans":"A"}]})";
  const std::string api = "http://api.test/";
  // The parameters do not end alike. In the course list address trainingId=9 is taken only when an
  // ampersand follows, and at the end of the address it gives an empty id; projectId and uuid are
  // also taken at the end. The training list reads its userId as a number: 0042 followed by an
  // ampersand becomes 42, while letters, or no ampersand after the id, give 0.
  const std::vector<AddressCase> cases = {
      {"course list",
       api + "listStudentProjCourseInfoAndStatus?userId=77&trainingId=9&page=1",
       {{"courseListJson", json}, {"userId", "77"}, {"trainingId", "9"}},
       {"课程已收集完成 uid=77 tid=9"}},
      {"course list ending with the training id",
       api + "listStudentProjCourseInfoAndStatus?userId=77&trainingId=9",
       {{"courseListJson", json}, {"userId", "77"}},
       {"课程已收集完成 uid=77 tid="}},
      {"answers",
       api + "practice/queryCoursePractices?courseId=1",
       {{"answersJson", answers}, {"userId", "old"}},
       {"答案已收集完成3333333333333333333333"},
       answers},
      {"progress, uuid at the end",
       api + "video/getUserCoursePercent?cId=4&uuid=ab-12",
       {{"userId", "old"}, {"videoUuid", "ab-12"}, {"courseProgressJson", json}},
       {"获取.uuid ab-12"}},
      {"progress, uuid followed by a parameter",
       api + "video/getUserCoursePercent?uuid=ab-12&t=3&x=4",
       {{"userId", "old"}, {"videoUuid", "ab-12"}, {"courseProgressJson", json}},
       {"获取.uuid ab-12"}},
      {"progress without uuid",
       api + "video/getUserCoursePercent?cId=4",
       {{"userId", "old"}, {"courseProgressJson", json}},
       {"获取.uuid "}},
      {"project courses",
       api + "study/project/getProjectCourse?trainingId=5&projectId=33&size=9",
       {{"courseListJson", json}, {"userId", "old"}, {"trainingId", "5"}, {"projectId", "33"}},
       {"获取.pid 33", "课程已收集完成 uid=old tid=5"}},
      {"project courses, project id last",
       api + "study/project/getProjectCourse?trainingId=5&projectId=33",
       {{"courseListJson", json}, {"userId", "old"}, {"trainingId", "5"}, {"projectId", "33"}},
       {"获取.pid 33", "课程已收集完成 uid=old tid=5"}},
      {"training list",
       api + "student/listStudentTrainingApp?userId=0042&size=9",
       {{"userId", "42"}},
       {}},
      {"training list, no ampersand after the id",
       api + "student/listStudentTrainingApp?userId=0042",
       {{"userId", "0"}},
       {}},
      {"training list, id without digits",
       api + "student/listStudentTrainingApp?userId=ab&x=1",
       {{"userId", "0"}},
       {}},
      {"courseware",
       api + "api/study/courseware/getCourseWareByCourse?courseId=3",
       {{"userId", "old"}, {"coursewareJson", json}},
       {}},
      {"fragments are case-sensitive",
       api + "Video/GetUserCoursePercent?uuid=1",
       {{"userId", "old"}},
       {}},
      {"a response matching two fragments is handled by both",
       api + "listStudentProjCourseInfoAndStatus?userId=8&trainingId=2&next=api/study/courseware/"
             "getCourseWareByCourse",
       {{"courseListJson", json}, {"userId", "8"}, {"trainingId", "2"}, {"coursewareJson", json}},
       {"课程已收集完成 uid=8 tid=2"}},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.name);
    Harness& harness = NewHarness();
    // A known earlier value tells apart an address that leaves userId alone, which keeps "old",
    // from one that overwrites it.
    harness.context->study.Set(&StudyState::userId, "old");
    OnResourceResponse(*harness.context, 0, c.address, "", "", weblib::Base64Encode(c.body));
    EXPECT_EQ(Fields(harness.context->study.Snapshot()), c.expected);
    EXPECT_EQ(LogMessagesInOrder(harness.context->window), c.log);
  }
}

// Answers, courseware and progress are filled only while empty, so a later response cannot replace
// the data of the course in work. Whoever moves on to another course has to empty them first.
TEST_F(CaptureTest, PerCourseFieldsKeepTheFirstResponseUntilEmptied) {
  const std::string api = "http://api.test/";
  Respond(api + "practice/queryCoursePractices", KitBody(u8R"({"data":[1]})"));
  Respond(api + "practice/queryCoursePractices", KitBody(u8R"({"data":[2]})"));
  Respond(api + "api/study/courseware/getCourseWareByCourse", KitBody(u8R"({"data":{"n":1}})"));
  Respond(api + "api/study/courseware/getCourseWareByCourse", KitBody(u8R"({"data":{"n":2}})"));
  Respond(api + "video/getUserCoursePercent?uuid=first", KitBody(u8R"({"data":{"n":1}})"));
  Respond(api + "video/getUserCoursePercent?uuid=second", KitBody(u8R"({"data":{"n":2}})"));

  StudyState state = State();
  EXPECT_EQ(state.answersJson, R"({"data":[1]})");
  EXPECT_EQ(state.coursewareJson, R"({"data":{"n":1}})");
  EXPECT_EQ(state.courseProgressJson, R"({"data":{"n":1}})");
  EXPECT_EQ(state.videoUuid, "second");  // the uuid follows every response
  // The second answers response is logged like the first although its body is not kept, so this
  // line in the log does not prove that something was stored. Courseware responses add no line.
  EXPECT_EQ(Log(), (std::vector<std::string>{"答案已收集完成3333333333333333333333",
                                             "答案已收集完成3333333333333333333333",
                                             "获取.uuid first", "获取.uuid second"}));

  // Emptying the fields is all it takes to let the next response in: the third one is stored where
  // the second was passed over.
  state.answersJson.clear();
  state.coursewareJson.clear();
  state.courseProgressJson.clear();
  SetState(state);
  Respond(api + "practice/queryCoursePractices", KitBody(u8R"({"data":[3]})"));
  Respond(api + "api/study/courseware/getCourseWareByCourse", KitBody(u8R"({"data":{"n":3}})"));
  Respond(api + "video/getUserCoursePercent?uuid=third", KitBody(u8R"({"data":{"n":3}})"));
  state = State();
  EXPECT_EQ(state.answersJson, R"({"data":[3]})");
  EXPECT_EQ(state.coursewareJson, R"({"data":{"n":3}})");
  EXPECT_EQ(state.courseProgressJson, R"({"data":{"n":3}})");
}

// Course lists follow the opposite rule from the per-course fields: each new one replaces the
// last, whichever of the two addresses it came from. The training id moves along with it, here
// from 2 to 3.
TEST_F(CaptureTest, WhicheverCourseListCameLastWins) {
  Respond("http://api.test/listStudentProjCourseInfoAndStatus?userId=1&trainingId=2&a",
          KitBody(u8R"({"data":{"list":[]}})"));
  Respond("http://api.test/study/project/getProjectCourse?trainingId=3&projectId=4",
          KitBody(u8R"({"data":{"data":[]}})"));
  EXPECT_EQ(State().courseListJson, R"({"data":{"data":[]}})");
  EXPECT_EQ(State().trainingId, "3");
  Respond("http://api.test/listStudentProjCourseInfoAndStatus?userId=1&trainingId=2&a",
          KitBody(u8R"({"data":{"list":[]}})"));
  EXPECT_EQ(State().courseListJson, R"({"data":{"list":[]}})");
}

// Error pages and error answers that reach the capture keep the data captured before.
TEST_F(CaptureTest, ErrorBodiesAreNotStored) {
  const std::string api = "http://api.test/";
  const struct {
    std::string address;
    std::string goodBody;
  } kinds[] = {
      {api + "listStudentProjCourseInfoAndStatus?userId=1&trainingId=2&a",
       R"({"data":{"list":[]}})"},
      {api + "study/project/getProjectCourse?trainingId=3&projectId=4", R"({"data":{"data":[]}})"},
      {api + "practice/queryCoursePractices?courseId=1", R"({"data":[]})"},
      {api + "video/getUserCoursePercent?uuid=u", R"({"data":{}})"},
      {api + "api/study/courseware/getCourseWareByCourse?courseId=1", R"({"data":{}})"},
  };
  // The bodies fail at different stages. The first two decode to nothing, the HTML page is text
  // but not JSON, and [1] is JSON without an object at the top. Code 200 with null data is refused
  // as well, so a success code does not make up for missing data.
  const std::string badBodies[] = {
      "not base64!",
      "",
      weblib::Base64Encode("<html><body><h1>500 Internal Server Error</h1></body></html>"),
      weblib::Base64Encode(R"({"code":401,"msg":"expired","data":null})"),
      weblib::Base64Encode(R"({"code":"E0001","msg":"expired"})"),
      weblib::Base64Encode(R"({"code":200,"data":null})"),
      weblib::Base64Encode(R"([1])"),
      weblib::Base64Encode(R"({"code":200,"data":{"list":{},"data":"x"})"),
  };
  for (const auto& kind : kinds) {
    for (const std::string& bad : badBodies) {
      SCOPED_TRACE(kind.address + " " + bad);
      Harness& harness = NewHarness();
      // Taken from a new harness, so a body that was stored in spite of its fault would appear as
      // an additional field.
      const FieldMap before = Fields(harness.context->study.Snapshot());
      OnResourceResponse(*harness.context, 0, kind.address, "", "", bad);
      FieldMap after = Fields(harness.context->study.Snapshot());
      after.erase("videoUuid");  // taken from the address, not the body
      after.erase("projectId");
      EXPECT_EQ(after, before);
      const auto log = LogMessagesInOrder(harness.context->window);
      ASSERT_FALSE(log.empty());
      // Only the last line is compared, because values read from the address, such as the uuid,
      // are logged before the body is judged.
      EXPECT_EQ(log.back(), "返回数据有误,未保存 " + kind.address);
      for (const std::string& line : log) {
        // The message that a collection is complete must not appear next to the one that says
        // nothing was saved.
        EXPECT_EQ(line.find("收集完成"), std::string::npos) << line;
      }
    }
    // The same address with its data is stored.
    Harness& harness = NewHarness();
    OnResourceResponse(*harness.context, 0, kind.address, "", "",
                       weblib::Base64Encode(kind.goodBody));
    EXPECT_NE(Fields(harness.context->study.Snapshot()).size(), 0u) << kind.address;
  }
}

// Sites mark success in their own way; the data members alone decide.
TEST_F(CaptureTest, DataIsStoredWhateverSuccessCodeTheSiteUses) {
  const std::string address = "http://api.test/practice/queryCoursePractices?courseId=1";
  // Each fragment brings its own comma, so the empty one still gives valid JSON:
  // {"data":[{"ans":"B"}]}. Even code 500 is stored when the data is there.
  for (const std::string code :
       {R"("code":200,)", R"("code":0,)", R"("code":"0000",)", "", R"("code":500,)"}) {
    SCOPED_TRACE(code);
    Harness& harness = NewHarness();
    const std::string body = "{" + code + R"("data":[{"ans":"B"}]})";
    OnResourceResponse(*harness.context, 0, address, "", "", weblib::Base64Encode(body));
    // The text is kept as it came, code member included, not written anew from the parsed JSON.
    EXPECT_EQ(harness.context->study.Get(&StudyState::answersJson), body);
  }
}

TEST_F(CaptureTest, AddressesWithoutAnyMarkerChangeNothing) {
  // Every field gets a different value, so a field that is cleared, overwritten or swapped with
  // another shows in the comparison.
  StudyState before{"a", "b", "c", "d", "e", "f", "g", "h"};
  SetState(before);
  // The last address has the names of parameters but no fragment that marks a kind of response.
  // Names alone must not set the ids, not even to empty.
  for (const std::string address : {"", "http://api.test/", "&&&&", "uuid=&projectId=&userId="}) {
    Respond(address, KitBody(u8"{}"));
  }
  EXPECT_EQ(Fields(State()), Fields(before));
  EXPECT_TRUE(Log().empty());
}

TEST_F(CaptureTest, FiftyMegabyteBodyIsStoredWhole) {
  // The list holds a single number of 52,428,800 digits, which no numeric type can hold, so
  // checking the body must not depend on converting it. As Base64 it grows by a third, to about 70
  // million characters.
  std::string json = R"({"data":{"list":[)" + std::string(50 * 1024 * 1024, '7') + "]}}";
  Respond("http://api.test/listStudentProjCourseInfoAndStatus?userId=1&trainingId=2&a",
          weblib::Base64Encode(json));
  // The sizes are compared first, since a failure then prints two numbers; the comparison of the
  // texts prints neither of them.
  EXPECT_EQ(State().courseListJson.size(), json.size());
  EXPECT_TRUE(State().courseListJson == json);
}

struct DecodeCase {
  const char* name;
  std::string body;
  std::string expected;  // GBK
};

// A body that is not valid Base64 gives an empty text as a whole, never the part that could be
// decoded. Single characters that cannot be converted cost only themselves and become a question
// mark.
TEST(DecodeResponseBody, TurnsKitBodiesIntoProgramTexts) {
  // YWI holds 18 bits, enough for the two bytes of ab, so the padding may be missing. YWJjZ would
  // give abc and then six bits, too few for another byte, and is refused entirely. A zero byte
  // ends the text, so ab, zero, cd gives ab. The literal with \xFF is split in two because the b
  // after it would otherwise be read as another hex digit.
  const std::vector<DecodeCase> cases = {
      {"ASCII", weblib::Base64Encode("{\"a\":1}"), "{\"a\":1}"},
      {"Chinese becomes GBK", KitBody(u8"课程"), "课程"},
      {"line breaks inside the Base64", "5Y+q\r\n6K+7\n", "只读"},
      {"without padding", "YWI", "ab"},
      {"empty", "", ""},
      {"not Base64", "{\"a\":1}", ""},
      {"GBK characters are not Base64", "课程", ""},
      {"a single trailing sextet", "YWJjZ", ""},
      {"cut at the first zero", weblib::Base64Encode(std::string("ab\0cd", 5)), "ab"},
      {"zero first", weblib::Base64Encode(std::string("\0ab", 3)), ""},
      {"invalid UTF-8 becomes the default character",
       weblib::Base64Encode("a\xFF"
                            "b"),
       "a?b"},
      {"characters GBK lacks become the default character", KitBody(u8"a\U0001F600b"), "a?b"},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeResponseBody(c.body), c.expected);
  }
}

}  // namespace
}  // namespace autostudy::test
