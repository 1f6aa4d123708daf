/*
 * Builds trainings in memory and looks up their courses and projects by position or id. The fixed
 * training is built once on first use and shared, while a generated one is made anew for each
 * call; ServedTraining returns either as a value of its own. The lookups walk the nested vectors
 * in stored order and return pointers into the training passed in, so that object must outlive the
 * result and keep its vectors unchanged.
 */
#include "server/catalog.h"

#include <string_view>
#include "platform/utf8_literal.h"

namespace autostudy::demo {
namespace {

using platform::Utf8;

// Five questions about the course; the answers are given as a string of five letters.
std::vector<Question> MakeQuestions(std::u8string_view topic, std::string_view answers) {
  static const std::u8string_view kStems[] = {
      u8"下列关于「%」的说法，正确的是",
      u8"「%」中最应优先处理的环节是",
      u8"按照「%」的要求，下列做法符合规范的是",
      u8"关于「%」的风险防范，下列说法正确的是",
      u8"「%」考核中，合格的标准是",
  };
  std::vector<Question> questions;
  for (size_t i = 0; i < answers.size(); ++i) {
    Question question;
    std::string stem = Utf8(kStems[i % std::size(kStems)]);
    // Each stem holds one %; without it find would return npos and replace would throw. Searching
    // bytes works because UTF-8 never uses an ASCII byte inside a longer character.
    stem.replace(stem.find('%'), 1, Utf8(topic));
    question.title = stem;
    question.answer = answers[i];
    // An option's index follows its letter, so answer 'C' puts the matching text at index 2 and
    // the other text at the remaining four.
    for (char letter = 'A'; letter <= 'E'; ++letter) {
      question.options.push_back(letter == question.answer ? Utf8(u8"符合规范的做法")
                                                           : Utf8(u8"不完全正确的说法"));
    }
    questions.push_back(std::move(question));
  }
  return questions;
}

Course MakeCourse(int id, int fieldId, std::u8string_view name, int target, int plays,
                  StudyReminder reminder, std::string_view answers, bool doneBefore = false) {
  return Course{id,    fieldId,  Utf8(name), target,
                plays, reminder, doneBefore, MakeQuestions(name, answers)};
}

Training MakeTraining() {
  Training training{2024, Utf8(u8"2024年度医务人员继续教育培训"), {}};
  training.projects.push_back(Project{
      301,
      Utf8(u8"临床护理基础"),
      "3",
      {MakeCourse(4101, 9101, u8"静脉输液操作规范", 90, 2, StudyReminder::kMessageBox, "ACBED"),
       MakeCourse(4102, 9102, u8"医院感染预防与控制", 85, 1, StudyReminder::kNone, "BDAEC", true),
       MakeCourse(4103, 9103, u8"心肺复苏术要点", 80, 1, StudyReminder::kNone, "EACDB")}});
  // The platform lists two hours for this project but delivers three courses: a walk of the
  // training list takes only the first two, while the project's own page offers all three.
  training.projects.push_back(Project{
      302,
      Utf8(u8"合理用药与患者安全"),
      "2",
      {MakeCourse(4201, 9201, u8"抗菌药物临床合理应用", 90, 2, StudyReminder::kDialog, "DBEAC"),
       MakeCourse(4202, 9202, u8"老年患者用药安全", 85, 1, StudyReminder::kNone, "CEDBA"),
       MakeCourse(4203, 9203, u8"围手术期血糖管理", 80, 1, StudyReminder::kNone, "ADBCE")}});
  return training;
}

}  // namespace

Training GeneratedTraining(int courses) {
  static constexpr std::string_view kAnswers[] = {"ACBED", "BDAEC", "EACDB", "DBEAC", "CEDBA"};
  Project project{501, Utf8(u8"继续教育长期培训"), std::to_string(courses), {}};
  for (int i = 0; i < courses; ++i) {
    const std::u8string name =
        u8"培训课程" +
        std::u8string(reinterpret_cast<const char8_t*>(std::to_string(i + 1).c_str()));
    // Ids and answers follow from i: course 1 gets 5001, 9501 and ACBED, and course 6 (i = 5)
    // wraps round to ACBED again.
    project.courses.push_back(MakeCourse(5001 + i, 9501 + i, name, 80, 1, StudyReminder::kNone,
                                         kAnswers[i % std::size(kAnswers)]));
  }
  return Training{2025, Utf8(u8"长期培训"), {std::move(project)}};
}

const Training& DemoTraining() {
  static const Training training = MakeTraining();
  return training;
}

Training ServedTraining(int generatedCourses) {
  // The result is a value, so the fixed data set is copied here and the caller owns what it gets.
  return generatedCourses > 0 ? GeneratedTraining(generatedCourses) : DemoTraining();
}

const Course* NthCourse(const Training& training, int number) {
  for (const Project& project : training.projects) {
    if (number >= 1 && number <= static_cast<int>(project.courses.size()))
      return &project.courses[number - 1];
    // What is left counts from the next project's first course: in the fixed training, 5 becomes 2
    // after the first project's three courses and finds course 4202. Zero or a negative number
    // never matches and ends in null.
    number -= static_cast<int>(project.courses.size());
  }
  return nullptr;
}

const Course* FindCourse(const Training& training, int courseId, const Project** project) {
  for (const Project& candidate : training.projects) {
    for (const Course& course : candidate.courses) {
      if (course.id != courseId) continue;
      if (project) *project = &candidate;
      return &course;
    }
  }
  return nullptr;
}

const Project* FindProject(const Training& training, int projectId) {
  for (const Project& project : training.projects) {
    if (project.id == projectId) return &project;
  }
  return nullptr;
}

}  // namespace autostudy::demo
