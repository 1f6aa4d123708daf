#pragma once

// The demo platform's fixed data set: one training with its projects, courses and practice
// questions. All texts are UTF-8, as the site serves them.

#include <string>
#include <vector>

namespace autostudy::demo {

// A pop-up the video page shows once per visit, a little after playback has started.
enum class StudyReminder { kNone, kMessageBox, kDialog };

struct Question {
  std::string title;
  std::vector<std::string> options;  // five, for the letters A to E
  char answer = 'A';
};

struct Course {
  int id = 0;
  int fieldId = 0;
  std::string name;
  int targetPercent = 0;
  int trackPlays = 1;  // the course video lasts this many plays of the demo track
  StudyReminder reminder = StudyReminder::kNone;
  bool doneBefore = false;  // watched and passed in an earlier session of every user
  std::vector<Question> questions;
};

struct Project {
  int id = 0;
  std::string name;
  std::string totalHour;  // as the platform lists it; need not match the number of courses
  std::vector<Course> courses;
};

struct Training {
  int id = 0;
  std::string name;
  std::vector<Project> projects;
};

const Training& DemoTraining();
// A long training for soak runs: one project of that many one-play courses, no pop-ups.
Training GeneratedTraining(int courses);

// The training the server serves: the fixed demo one for 0 courses, else a generated one.
Training ServedTraining(int generatedCourses);

// The number-th course in catalog order (from 1), or null.
const Course* NthCourse(const Training& training, int number);
// The course with that id and its project, or null.
const Course* FindCourse(const Training& training, int courseId, const Project** project = nullptr);
const Project* FindProject(const Training& training, int projectId);

}  // namespace autostudy::demo
