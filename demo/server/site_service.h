#pragma once

// The demo platform site: sign-in, the user centre, project detail, video and practice pages,
// and the JSON APIs those pages call, under the addresses the real platform uses.

#include <httplib.h>

#include <QJsonObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/catalog.h"
#include "server/conventions.h"
#include "server/faults.h"
#include "server/sessions.h"
#include "server/study_records.h"

namespace autostudy::demo {

struct SiteContext {
  const Training& training;
  StudyRecords& records;
  Sessions& sessions;
  std::chrono::milliseconds practiceDelay;
  int trackSeconds;
  const SiteConventions& conventions;
  Faults& faults;
};

class SiteService {
 public:
  explicit SiteService(SiteContext context);

  // The handlers refer to this object: it must outlive the server.
  void Install(httplib::Server& server);

 private:
  using ApiHandler = std::function<void(const httplib::Request&, httplib::Response&, int user)>;

  std::optional<int> UserOf(const httplib::Request& request) const;
  // Pages need a session; without one the browser goes to sign in and comes back.
  void Page(httplib::Server& server, const char* address, const char* file,
            std::function<void(const httplib::Request&, int user)> onVisit = nullptr,
            bool videoPage = false);
  void ServePage(const char* file, httplib::Response& response);
  void ServeMedia(httplib::Response& response);
  // A success answer, its code (or none) in the site's convention.
  void SendOk(httplib::Response& response, const QJsonValue& data) const;
  // The course's practice questions, with their answers ("ans") or without.
  QJsonArray Questions(const Course& course, bool withAnswers) const;
  void ServeQuestions(const httplib::Request& request, httplib::Response& response,
                      bool withAnswers);
  void SubmitPractice(const httplib::Request& request, httplib::Response& response, int user);
  // APIs answer a missing session with the platform's error code.
  void Get(httplib::Server& server, const char* address, ApiHandler handler);
  void Post(httplib::Server& server, const char* address, ApiHandler handler);
  httplib::Server::Handler Wrap(ApiHandler handler);
  void SignIn(const std::string& name, const std::string& next, httplib::Response& response);
  QJsonObject CourseListEntry(const Course& course, int user) const;
  const Course* CourseOf(const httplib::Request& request, const char* param) const;
  // The course named by the "courseId" member of a JSON body.
  const Course* CourseOfBody(const httplib::Request& request) const;
  // A route of the single-page site was shown: counted as its page's document would be.
  void OnPageShown(const httplib::Request& request, int user);
  // Seconds of the video after which the page asks for a person; null when none is due.
  QJsonValue PersonCheckAfter(int user, const Course& course) const;

  SiteContext context_;
  const std::shared_ptr<const std::string> track_;  // the silent course track, built once
  const Course* const closedPractice_;              // the course whose practice is closed, or null
};

// The page to go to after signing in: the relative page given, or the user centre when it is
// missing or would leave the site.
std::string SafeNextPage(const std::string& next);

}  // namespace autostudy::demo
