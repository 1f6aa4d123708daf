/*
 * Serves the demo site: each request to a page or API passes through a handler registered by
 * Install, which reads the course from the request, asks StudyRecords, Sessions and Faults, and
 * answers with a file, a stream or JSON. Page wraps the documents and Wrap the APIs, and both look
 * up the session before their own work, so the handlers behind them receive a known user id.
 * Install must run while the context's objects are alive, because the handlers keep references to
 * them. In the single-page convention the page addresses only redirect, and visits are counted
 * from what the browser reports to OnPageShown.
 */
#include "server/site_service.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <charconv>
#include <optional>
#include <thread>

#include "server/dropped_connection.h"
#include "server/silent_wav.h"
#include "server/site_files.h"

namespace autostudy::demo {
namespace {

// Has no leading slash, like each address SafeNextPage returns, because the callers put "/" or
// "/#/" in front.
constexpr char kHomePage[] = "usercenter/index";
// Error codes of the platform's answers; none equals a success code.
constexpr int kSignedOut = 401;
constexpr int kRefused = 403;
constexpr int kNotFound = 404;

using httplib::Request;
using httplib::Response;

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}
// u8 literals are char8_t text in C++20, which fromUtf8 does not take, hence the cast.
QString Q(std::u8string_view text) {
  return QString::fromUtf8(reinterpret_cast<const char*>(text.data()), text.size());
}

void SendJson(Response& response, const QJsonObject& body) {
  response.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                       "application/json; charset=utf-8");
}

// The platform answers errors with HTTP 200 and a code in the body.
void SendError(Response& response, int code, std::u8string_view message, const QJsonValue& data) {
  SendJson(response, QJsonObject{{"code", code}, {"msg", Q(message)}, {"data", data}});
}

// The whole text must be one decimal int: "12" gives 12, while "", "12a", " 12" and a number too
// large for int give nothing. A minus sign is accepted, so callers still have to look the id up.
std::optional<int> ParseId(const std::string& text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A missing parameter reads as empty text, so it gives nothing, just as a malformed one does.
std::optional<int> IdParam(const Request& request, const char* name) {
  return ParseId(request.get_param_value(name));
}

// A JSON member that pages send as a number or as the text of one.
std::optional<int> IdMember(const QJsonObject& object, const char* name) {
  // A missing member becomes empty text and so gives nothing. A number with a fraction, such as
  // 2.5, becomes 0, the default of toInt.
  const QJsonValue value = object[name];
  if (value.isDouble()) return value.toInt();
  return ParseId(value.toString().toStdString());
}

// A body that is not valid JSON, or whose top level is not an object, gives an empty object, so
// callers meet it as missing members.
QJsonObject JsonBody(const Request& request) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
}

// Only the ending counts, so a bare ".js" works for content that is generated and has no file.
std::string ContentType(const std::string& path) {
  if (path.ends_with(".html")) return "text/html; charset=utf-8";
  if (path.ends_with(".js")) return "application/javascript; charset=utf-8";
  if (path.ends_with(".css")) return "text/css; charset=utf-8";
  return "application/octet-stream";
}

void ServeSiteFile(const std::string& path, Response& response) {
  if (auto bytes = FindSiteFile(path)) {
    response.set_content(std::string(*bytes), ContentType(path).c_str());
  } else {
    response.status = 404;
  }
}

}  // namespace

// The closed course is kept as a pointer and later compared by address, so the training must stay
// in place, unchanged in layout, as long as this service lives. The track is built here once and
// shared by all media answers.
SiteService::SiteService(SiteContext context)
    : context_(context),
      track_(std::make_shared<const std::string>(SilentWav(context.trackSeconds))),
      closedPractice_(NthCourse(context.training, context.faults.Options().practiceClosedCourse)) {}

void SiteService::Install(httplib::Server& server) {
  // The handlers below capture these references by reference. That binds them to the objects
  // themselves and not to the two local names, so they stay valid after Install returns.
  const Training& training = context_.training;
  StudyRecords& records = context_.records;

  server.Get("/", [this](const Request&, Response& response) {
    if (context_.conventions.singlePage) {
      ServeSiteFile("app.html", response);
    } else {
      response.set_redirect(std::string("/") + kHomePage);
    }
  });
  const std::string& signIn = context_.conventions.signInPath;
  server.Get(signIn, [this](const Request& request, Response& response) {
    // An address with a name signs in at once, without the form. An empty name still counts as
    // present; SignIn then redirects back here without one, and the form is shown.
    if (request.has_param("name")) {
      SignIn(request.get_param_value("name"), request.get_param_value("next"), response);
    } else {
      ServeSiteFile("login.html", response);
    }
  });
  server.Post(signIn, [this](const Request& request, Response& response) {
    SignIn(request.get_param_value("name"), request.get_param_value("next"), response);
  });
  // Before the site's own files, whose pattern it would match.
  server.Get("/static/conventions.js", [this](const Request&, Response& response) {
    // Generated anew for each request; the second argument tells the pages whether answers arrive
    // later than the questions.
    response.set_content(
        ConventionsScript(context_.conventions, context_.faults.Options().answersDelay.count() > 0),
        ContentType(".js").c_str());
  });
  // The name may hold only lower-case letters before its ending: /static/video.js looks up
  // "static/video.js", while a digit, a dash or a subdirectory matches nothing here.
  server.Get(R"(/static/([a-z]+\.(js|css)))", [](const Request& request, Response& response) {
    ServeSiteFile("static/" + request.matches[1].str(), response);
  });
  // Only the course track is served; any other media address (the intro clip's) answers 404.
  server.Get(R"(/media/silence-(\d+)\.wav)", [this](const Request& request, Response& response) {
    // With a track of 5 seconds, silence-5.wav is served and silence-6.wav is not. Digits too long
    // for int parse to nothing, which equals no length, so they end in 404 too.
    if (ParseId(request.matches[1].str()) != context_.trackSeconds) {
      response.status = 404;
      return;
    }
    ServeMedia(response);
  });

  Page(server, "/usercenter/index", "index.html");
  Page(server, "/usercenter/projectDtail", "project.html");
  Page(server, "/usercenter/practice", "practice.html", [this](const Request& request, int user) {
    if (const Course* course = CourseOf(request, "courseId"))
      context_.records.Count(user, course->id, CourseEvent::kPracticePageLoad);
  });
  // The last argument makes requests for this address advance the fault counter of video pages.
  // The course comes in cId here, not in courseId as on the practice page.
  Page(
      server, "/videoPlayer", "video.html",
      [this](const Request& request, int user) {
        if (const Course* course = CourseOf(request, "cId")) {
          context_.records.Count(user, course->id, CourseEvent::kVideoPageLoad);
        } else {
          context_.records.CountUnknownCourseVisit(user);
        }
      },
      true);

  Get(server, "/user/getUserInfo", [this, &records](const Request&, Response& response, int user) {
    SendOk(response, QJsonObject{{"userId", user}, {"userName", Q(records.UserName(user))}});
  });

  Get(server, "/student/listStudentTrainingApp",
      [this, &training](const Request&, Response& response, int) {
        const QJsonObject entry{{"id", training.id},
                                {"trainingId", training.id},
                                {"trainingName", Q(training.name)},
                                {"projectCount", static_cast<int>(training.projects.size())}};
        SendOk(response, QJsonObject{{"total", 1}, {"list", QJsonArray{entry}}});
      });

  Get(server, "/student/listStudentProjCourseInfoAndStatus",
      [this, &training](const Request& request, Response& response, int user) {
        QJsonArray projects;
        // A wrong or missing trainingId is no error here: the answer is a success with an empty
        // list and a total of 0.
        if (IdParam(request, "trainingId") == training.id) {
          for (const Project& project : training.projects) {
            QJsonArray courses;
            for (const Course& course : project.courses)
              courses.append(CourseListEntry(course, user));
            projects.append(QJsonObject{{"id", project.id},
                                        {"projectName", Q(project.name)},
                                        {"totalHour", Q(project.totalHour)},
                                        {"courseList", courses}});
          }
        }
        SendOk(response, QJsonObject{{"total", projects.size()}, {"list", projects}});
      });

  Get(server, "/study/project/getProjectCourse",
      [this, &training](const Request& request, Response& response, int) {
        const auto projectId = IdParam(request, "projectId");
        const Project* project = projectId ? FindProject(training, *projectId) : nullptr;
        // The project must exist and the request must also name the right training. The error's
        // data holds an empty "data" list, so it has the same shape as a successful answer.
        if (!project || IdParam(request, "trainingId") != training.id) {
          SendError(response, kNotFound, u8"项目不存在", QJsonObject{{"data", QJsonArray()}});
          return;
        }
        QJsonArray courses;
        for (const Course& course : project->courses) {
          courses.append(QJsonObject{
              {"id", course.id}, {"name", Q(course.name)}, {"courseFieldID", course.fieldId}});
        }
        SendOk(response, QJsonObject{{"projectId", project->id},
                                     {"projectName", Q(project->name)},
                                     {"totalHour", Q(project->totalHour)},
                                     {"data", courses}});
      });

  Get(server, "/api/study/courseware/getCourseWareByCourse",
      [this, &records](const Request& request, Response& response, int user) {
        const Course* course = CourseOf(request, "courseId");
        if (!course) {
          SendError(response, kNotFound, u8"课程不存在或已下架", QJsonValue::Null);
          return;
        }
        // Indexed by the numeric value of the course's reminder, so the order of these texts must
        // follow that enum, and a new enum value needs an entry here.
        static const char* const kReminders[] = {"", "messageBox", "dialog"};
        SendOk(response,
               QJsonObject{{"courseId", course->id},
                           {"courseFieldID", course->fieldId},
                           {"courseName", Q(course->name)},
                           {"videoUrl", Q(records.MediaPath())},
                           {"duration", records.CourseSeconds(*course)},
                           {"targetPercent", course->targetPercent},
                           {"studyReminder", kReminders[static_cast<int>(course->reminder)]},
                           {"personCheckAfter", PersonCheckAfter(user, *course)}});
      });

  Get(server, "/video/getUserCoursePercent",
      [this, &records](const Request& request, Response& response, int user) {
        const Course* course = CourseOf(request, "courseId");
        if (!course) {
          SendError(response, kNotFound, u8"课程不存在或已下架", QJsonValue::Null);
          return;
        }
        // The page counts as open from its request on, however late the answer comes.
        records.OpenWatch(user, course->id);
        std::this_thread::sleep_for(context_.conventions.progressDelay);
        // Read after the delay, so that watch time reported in the meantime is included.
        const CourseProgress progress = records.Progress(user, course->id);
        // The same best score goes out as pricticeScore here and as practiseScore in
        // CourseListEntry; making the spellings agree would change the API.
        SendOk(response, QJsonObject{{"courseId", course->id},
                                     {"pricticeScore", Q(progress.bestScore)},
                                     {"studyPercent", progress.reachedPercent},
                                     {"targetPercent", course->targetPercent},
                                     {"uuid", Q(request.get_param_value("uuid"))}});
      });

  Get(server, "/practice/listQuestions", [this](const Request& request, Response& response, int) {
    ServeQuestions(request, response, false);
  });
  Get(server, "/practice/queryCoursePractices",
      [this](const Request& request, Response& response, int) {
        // Comes on top of the practice delay in ServeQuestions. With answersDelay at 2000 ms and
        // the practice delay at 300 ms, the questions take about 300 ms and the answers about 2300
        // ms.
        std::this_thread::sleep_for(context_.faults.Options().answersDelay);
        ServeQuestions(request, response, true);
      });

  Post(server, "/api/demo/watch",
       [this, &records](const Request& request, Response& response, int user) {
         const QJsonObject body = JsonBody(request);
         const auto courseId = IdMember(body, "courseId");
         // An unreadable course id and a report that the records turn down both leave this empty
         // and get the same error. A missing "seconds" counts as 0.
         const auto percent = courseId
                                  ? records.ReportWatch(user, *courseId, body["seconds"].toDouble())
                                  : std::nullopt;
         if (!percent) {
           SendError(response, kNotFound, u8"课程不存在或已下架", QJsonValue::Null);
           return;
         }
         // The result is used unchecked, which relies on ReportWatch giving a percentage only for
         // courses of this training.
         const Course* course = FindCourse(context_.training, *courseId);
         SendOk(response,
                QJsonObject{{"studyPercent", *percent}, {"targetPercent", course->targetPercent}});
       });

  // What the pages report of themselves: routes shown, play events, the check for a person.
  Post(server, "/api/demo/pageShown", [this](const Request& request, Response& response, int user) {
    OnPageShown(request, user);
    SendOk(response, QJsonValue::Null);
  });
  Post(server, "/api/demo/playStarts",
       [this, &records](const Request& request, Response& response, int user) {
         // A report for an unknown course is dropped, yet the page still gets a success answer.
         if (const Course* course = CourseOfBody(request)) {
           std::vector<double> times;
           for (const auto time : JsonBody(request)["times"].toArray())
             times.push_back(time.toDouble());
           records.RecordPlayStarts(user, course->id, times);
         }
         SendOk(response, QJsonValue::Null);
       });
  Post(server, "/api/demo/personCheck",
       [this, &records](const Request& request, Response& response, int user) {
         const QJsonObject body = JsonBody(request);
         const QString state = body["state"].toString();
         if (const Course* course = CourseOfBody(request)) {
           // "shown" opens a check, and "solved" or "left" ends it with the seconds the video
           // advanced meanwhile. Other states change nothing.
           if (state == "shown") {
             records.PersonCheckShown(user, course->id);
           } else if (state == "solved" || state == "left") {
             records.PersonCheckEnded(user, course->id, body["advancedSeconds"].toDouble(),
                                      state == "solved");
           }
         }
         SendOk(response, QJsonValue::Null);
       });

  Post(server, "/api/demo/submitPractice",
       [this](const Request& request, Response& response, int user) {
         SubmitPractice(request, response, user);
       });

  // For people and tests watching the demo: no session needed.
  server.Get("/api/demo/summary", [&records](const Request& request, Response& response) {
    // This route bypasses Wrap, so API delays and API errors do not affect it. Without format=text
    // the answer is JSON.
    if (request.get_param_value("format") == "text") {
      response.set_content(records.SummaryText(), "text/plain; charset=utf-8");
    } else {
      SendJson(response, records.SummaryJson());
    }
  });
}

std::string SafeNextPage(const std::string& next) {
  const size_t colon = next.find(':');
  // Callers put "/" in front, so a next of "/host" would become "//host", which browsers read as
  // another site. They treat a backslash in the same way.
  const bool leavesSite = next.empty() || next[0] == '/' || next[0] == '\\' ||
                          (colon != std::string::npos && colon < next.find_first_of("/?"));
  return leavesSite ? kHomePage : next;
}

std::optional<int> SiteService::UserOf(const Request& request) const {
  return context_.sessions.UserOfCookieHeader(request.get_header_value("Cookie"));
}

void SiteService::Page(httplib::Server& server, const char* address, const char* file,
                       std::function<void(const Request&, int user)> onVisit, bool videoPage) {
  server.Get(address, [this, file, onVisit, videoPage](const Request& request, Response& response) {
    // A single-page site knows its pages only as routes of its one document.
    if (context_.conventions.singlePage) {
      // "/videoPlayer?cId=3" becomes "/#/videoPlayer?cId=3". Returning here leaves the visit
      // uncounted, because OnPageShown counts it once the route is shown.
      response.set_redirect("/#" + request.target);
      return;
    }
    // Must come before the session lookup, so that the very request that triggers the expiry is
    // sent to sign in. The test of videoPage comes first to keep other pages out of the count.
    if (videoPage && context_.faults.OnVideoPage()) context_.sessions.Clear();
    std::this_thread::sleep_for(context_.faults.PageDelay());
    const auto user = UserOf(request);
    if (!user) {
      // The leading slash is cut off because SafeNextPage rejects addresses that start with one.
      // Encoding keeps the page's own "?" and "&" inside next: "/videoPlayer?cId=3" is passed as
      // videoPlayer%3FcId%3D3.
      response.set_redirect(context_.conventions.signInPath + "?next=" +
                            httplib::detail::encode_query_param(request.target.substr(1)));
      return;
    }
    // Only visits with a session are counted; a redirect to sign in is not.
    if (onVisit) onVisit(request, *user);
    ServePage(file, response);
  });
}

void SiteService::ServePage(const char* file, Response& response) {
  const auto spread = context_.faults.Options().slowHtml;
  const auto bytes = FindSiteFile(file);
  // A missing file also takes this path, where ServeSiteFile answers 404.
  if (spread.count() <= 0 || !bytes) {
    ServeSiteFile(file, response);
    return;
  }
  // Ten pieces with a pause before each, so the whole body takes about the time asked for.
  auto body = std::make_shared<std::string>(*bytes);
  // The provider runs after this method has returned, so the lambda shares ownership of the body
  // to keep its bytes alive.
  response.set_content_provider(
      body->size(), ContentType(file).c_str(),
      [body, pause = spread / 10](size_t offset, size_t length, httplib::DataSink& sink) {
        std::this_thread::sleep_for(pause);
        // The added 1 rounds the piece up, so that no eleventh one is needed and no piece is
        // empty: 5000 bytes go out as nine pieces of 501 and a last one of 491. A body of only a
        // few bytes needs fewer pieces and finishes sooner.
        const size_t piece = std::min(length, body->size() / 10 + 1);
        return sink.write(body->data() + offset, piece);
      });
}

void SiteService::ServeMedia(Response& response) {
  // Asking uses the fault up, so this is called once per request, and only after the route has
  // checked the track's length.
  const MediaFault fault = context_.faults.NextMedia();
  if (fault == MediaFault::kNotFound) {
    response.status = 404;
    return;
  }
  // A stalled stream stops after 30 % of the file for the stall's length, then goes on.
  const size_t stallAt = fault == MediaFault::kStall ? track_->size() * 3 / 10 : track_->size();
  response.set_content_provider(
      track_->size(), "audio/wav",
      [track = track_, stallAt, stall = context_.faults.Options().mediaStall](
          size_t offset, size_t length, httplib::DataSink& sink) {
        // Reached exactly because the piece before it is cut at stallAt. For 20000 bytes the mark
        // is 6000: the first call sends bytes 0 to 5999, and the next one waits and sends the
        // rest. A range that starts beyond the mark never waits, and without a stall the mark is
        // the end of the file.
        if (offset == stallAt) std::this_thread::sleep_for(stall);
        const size_t end = offset < stallAt ? std::min(offset + length, stallAt) : offset + length;
        return sink.write(track->data() + offset, end - offset);
      });
}

void SiteService::SendOk(Response& response, const QJsonValue& data) const {
  QJsonObject body{{"msg", "success"}, {"data", data}};
  const QJsonValue code = SuccessCodeValue(context_.conventions.successCode);
  // An undefined value means the convention has no success code, and the member is then left out
  // of the answer.
  if (!code.isUndefined()) body["code"] = code;
  SendJson(response, body);
}

QJsonArray SiteService::Questions(const Course& course, bool withAnswers) const {
  QJsonArray questions;
  // A closed practice looks like a course without questions: a success answer with an empty list.
  if (&course == closedPractice_) return questions;
  int number = 0;
  for (const Question& question : course.questions) {
    QJsonArray options;
    for (const std::string& option : question.options) options.append(Q(option));
    // Ids are built from the course id and the position, so course 12 has 1201, 1202 and so on;
    // they stay distinct from the next course's up to 100 questions. The score is a whole-number
    // share, 33 each for three questions, and the division is never reached for an empty list.
    QJsonObject item{{"id", course.id * 100 + ++number},
                     {"title", Q(question.title)},
                     {"options", options},
                     {"score", 100 / static_cast<int>(course.questions.size())}};
    // Left out of the plain question list, so the answers come only from the address that asks for
    // them.
    if (withAnswers) item["ans"] = QString(QChar(question.answer));
    questions.append(item);
  }
  return questions;
}

void SiteService::ServeQuestions(const Request& request, Response& response, bool withAnswers) {
  // Waits before the lookup, so an unknown course takes as long to answer as a known one.
  std::this_thread::sleep_for(context_.practiceDelay);
  const Course* course = CourseOf(request, "courseId");
  if (!course) {
    // Data is an empty list instead of null, the same type a successful answer carries.
    SendError(response, kNotFound, u8"课程不存在或已下架", QJsonArray());
    return;
  }
  SendOk(response, Questions(*course, withAnswers));
}

void SiteService::SubmitPractice(const Request& request, Response& response, int user) {
  const QJsonObject body = JsonBody(request);
  const auto courseId = IdMember(body, "courseId");
  const Course* course = courseId ? FindCourse(context_.training, *courseId) : nullptr;
  StudyRecords& records = context_.records;
  // Asked before any check of the course, because each submission that arrives counts towards the
  // faults, even one for an unknown or closed course. A lost one is never scored, and the status
  // falls back to 500 if the connection could not be dropped.
  if (context_.faults.OnSubmission()) {
    if (course) records.Count(user, course->id, CourseEvent::kLostSubmission);
    // The log shows 444, as some servers log a connection closed without an answer.
    response.status = DropConnection(request) ? 444 : 500;
    return;
  }
  if (!course) {
    SendError(response, kNotFound, u8"课程不存在或已下架", QJsonValue::Null);
    return;
  }
  // Refused before the answers are read, so the attempt is counted as refused and no score is
  // recorded.
  if (course == closedPractice_) {
    records.Count(user, course->id, CourseEvent::kRefusedSubmission);
    SendError(response, kRefused, u8"本课程练习已关闭", QJsonValue::Null);
    return;
  }
  std::vector<std::string> answers;
  // An entry that is not a string becomes an empty answer instead of being skipped, so later
  // answers keep their positions.
  for (const auto answer : body["answers"].toArray())
    answers.push_back(answer.toString().toStdString());
  const auto result = records.SubmitPractice(user, course->id, answers);
  if (!result) {
    SendError(response, kNotFound, u8"课程不存在或已下架", QJsonValue::Null);
    return;
  }
  SendOk(response,
         QJsonObject{{"score", result->score}, {"right", result->right}, {"total", result->total}});
}

void SiteService::Get(httplib::Server& server, const char* address, ApiHandler handler) {
  server.Get(address, Wrap(std::move(handler)));
}

void SiteService::Post(httplib::Server& server, const char* address, ApiHandler handler) {
  server.Post(address, Wrap(std::move(handler)));
}

// Puts the shared steps in front of an API handler: the delay, the error window, then the session.
// The returned function owns the handler, which runs only if all of them pass.
httplib::Server::Handler SiteService::Wrap(ApiHandler handler) {
  return [this, handler = std::move(handler)](const Request& request, Response& response) {
    std::this_thread::sleep_for(context_.faults.ApiDelay());
    // Checked after the delay, so the window counts at the moment of answering, and before the
    // session, so signed-out callers get the 500 as well.
    if (context_.faults.ApiErrorNow()) {
      response.status = 500;
      response.set_content("<html><body><h1>500 Internal Server Error</h1></body></html>",
                           "text/html");
      return;
    }
    const auto user = UserOf(request);
    if (!user) {
      SendError(response, kSignedOut, u8"未登录或登录已过期", QJsonValue::Null);
      return;
    }
    handler(request, response, *user);
  };
}

void SiteService::SignIn(const std::string& name, const std::string& next, Response& response) {
  if (name.empty()) {
    // The target page travels along through the failed attempt, so a second try still leads there.
    response.set_redirect(context_.conventions.signInPath + "?error=1&next=" +
                          httplib::detail::encode_query_param(SafeNextPage(next)));
    return;
  }
  // Any name that is not empty signs in, with no password. The records turn the name into a user
  // id, and the session ties a new token to it.
  const std::string token = context_.sessions.Open(context_.records.SignIn(name));
  // No token means no session was opened, so no cookie is set and the browser is not sent on.
  if (token.empty()) {
    response.status = 500;
    return;
  }
  response.set_header(
      "Set-Cookie", std::string(kSessionCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Lax");
  // For "videoPlayer?cId=3" this gives "/videoPlayer?cId=3", or "/#/videoPlayer?cId=3" on a
  // single-page site.
  response.set_redirect((context_.conventions.singlePage ? "/#/" : "/") + SafeNextPage(next));
}

void SiteService::OnPageShown(const Request& request, int user) {
  const QJsonObject body = JsonBody(request);
  const Course* course = CourseOfBody(request);
  const QString page = body["page"].toString();
  if (page == "practice") {
    if (course) context_.records.Count(user, course->id, CourseEvent::kPracticePageLoad);
  } else if (page == "video") {
    // This request has already passed its session check in Wrap, so it still succeeds; the expiry
    // shows from the next request on. In Page the triggering request itself is turned away.
    if (context_.faults.OnVideoPage()) context_.sessions.Clear();
    if (course) {
      context_.records.Count(user, course->id, CourseEvent::kVideoPageLoad);
    } else {
      context_.records.CountUnknownCourseVisit(user);
    }
  }
}

QJsonValue SiteService::PersonCheckAfter(int user, const Course& course) const {
  const auto after = context_.conventions.personCheck;
  // A setting of zero or less turns the check off for everyone, without asking the records.
  if (after.count() <= 0 || !context_.records.PersonCheckDue(user, course.id))
    return QJsonValue::Null;
  return static_cast<int>(after.count());
}

const Course* SiteService::CourseOfBody(const Request& request) const {
  const auto id = IdMember(JsonBody(request), "courseId");
  return id ? FindCourse(context_.training, *id) : nullptr;
}

QJsonObject SiteService::CourseListEntry(const Course& course, int user) const {
  // Progress belongs to the user and not to the course, so the same course gives a different entry
  // for each user.
  const CourseProgress progress = context_.records.Progress(user, course.id);
  return QJsonObject{
      {"id", course.id},
      {"courseFieldID", course.fieldId},
      {"name", Q(course.name)},
      {"qlrCourseState", QJsonObject{{"courseState", progress.courseState},
                                     {"practiseScore", Q(progress.bestScore)},
                                     {"studyPercent", progress.reachedPercent}}},
  };
}

// Null for a missing, malformed or unknown id, so callers must test it. The course belongs to the
// training and is not to be freed.
const Course* SiteService::CourseOf(const Request& request, const char* param) const {
  const auto id = IdParam(request, param);
  return id ? FindCourse(context_.training, *id) : nullptr;
}

}  // namespace autostudy::demo
