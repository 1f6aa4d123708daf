#include "server/command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <optional>
#include <tuple>
#include <vector>

#include "server/catalog.h"

namespace autostudy::demo {

const char kUsage[] =
    "usage: autostudy-demo-server --cert FILE --key FILE [options]\n"
    "       autostudy-demo-server --make-certs DIR\n"
    "  --site-port N        platform site on 127.0.0.1 (default 8480, 0: any)\n"
    "  --update-port N      update service, HTTPS on 127.0.0.1 (default 8443, 0: any)\n"
    "  --cert FILE --key FILE   the update service's certificate and key (PEM)\n"
    "  --offer-version V    version the update service offers (default 1.1.4)\n"
    "  --quot               write the product's section with &quot; for quotes\n"
    "  --new-program PATH   file served as the new program (download/new-program)\n"
    "  --updater PATH       file served as the updater (download/update.exe)\n"
    "  --track-seconds N    length of the silent video track, 1 to 3600 (default 5)\n"
    "  --make-certs DIR     write ca.pem, server.pem and server-key.pem into DIR and exit\n"
    "  --courses N          serve a generated training of N one-play courses instead\n"
    "conventions of real platforms (the progress line template is on by default):\n"
    "  --https              serve the site over HTTPS with the update service's --cert and --key\n"
    "  --success-code CODE  success answers carry \"code\": 200 (default), 0, the text \"0000\"\n"
    "                       (0000) or no code at all (none); errors keep their own codes\n"
    "  --sign-in-path PATH  the sign-in page's address (default /login)\n"
    "  --no-line-template   the progress line stays hidden until its data has arrived instead\n"
    "                       of reading --% meanwhile\n"
    "  --progress-delay SECONDS  the video page's progress data answers after SECONDS, and the\n"
    "                       course video gets its source only then\n"
    "  --heartbeat SECONDS  the video page reports watching only every SECONDS, and nothing on\n"
    "                       pause, at the end or when it is left\n"
    "  --intro-clip         the video page also holds a small intro clip whose source is missing\n"
    "  --single-page LINGER_MS  one document at / with the pages as hash routes "
    "(#/videoPlayer?..);\n"
    "                       the old page stays LINGER_MS after a route change, and a video route\n"
    "                       to another course reuses the page\n"
    "  --real-player        the play button plays even while a prompt is open, and the page's\n"
    "                       own guard pauses again as soon as playback runs\n"
    "  --person-check SECONDS  after SECONDS of a course video a security check covers the\n"
    "                       player and pauses every play until solved (once per course)\n"
    "faults, all off by default (video pages count from 1 in the order served):\n"
    "  --page-delay LO-HI   HTML pages wait LO to HI ms before their first byte\n"
    "  --api-delay LO-HI    the site's APIs wait LO to HI ms before they answer\n"
    "  --slow-html MS       an HTML page's body trickles out over MS ms\n"
    "  --outage N:DELAY:SECONDS   DELAY ms after the N-th video page the site refuses\n"
    "                       connections for SECONDS\n"
    "  --api-errors N:DELAY:SECONDS   DELAY ms after the N-th video page the APIs answer\n"
    "                       HTTP 500 for SECONDS\n"
    "  --expire-sessions N  the N-th video page finds every sign-in expired\n"
    "  --media-404 N        the first media request after the N-th video page answers 404\n"
    "  --stall-media N:SECONDS   the first media request after the N-th video page stops\n"
    "                       after 30 % of its bytes for SECONDS\n"
    "  --practice-closed N  the N-th course of the training (from 1) has no practice questions\n"
    "                       and refuses submissions\n"
    "  --lose-submissions N:COUNT   from the N-th practice submission (over all users) COUNT\n"
    "                       get no answer: the connection closes and nothing is recorded\n"
    "  --answers-delay MS   the practice page gets its questions first, their answers MS later\n";

namespace {

// Accepts text only if the whole of it is a decimal number within low..high. Callers can pass an
// option field directly as value, because it is written only on success and otherwise keeps what
// it had.
bool ParseNumber(const std::string& text, int low, int high, int& value) {
  int parsed = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // from_chars reports an error for empty text and for overflow, and takes no leading space or
  // plus sign. The end check catches trailing characters: 8480x parses as 8480 but stops before
  // the x.
  if (error != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high)
    return false;
  value = parsed;
  return true;
}

// Numbers separated by sep, each within 0..high; false unless there are exactly count.
bool ParseNumbers(const std::string& text, char sep, size_t count, int high,
                  std::vector<int>& values) {
  values.clear();
  size_t start = 0;
  while (values.size() < count) {
    const size_t end = std::min(text.find(sep, start), text.size());
    int value = 0;
    if (!ParseNumber(text.substr(start, end - start), 0, high, value)) return false;
    values.push_back(value);
    start = end + 1;
    // Another round would start beyond the end, where substr throws.
    if (end == text.size()) break;
  }
  // A start past the end means the last piece used up the text. For count 3, "3:0:20" leaves start
  // at 7 with size 6 and passes; "3:0:20:5" also leaves 7 but has size 8 and fails, as does a
  // trailing separator.
  return values.size() == count && start > text.size();
}

bool ParseWindow(const std::string& text, FaultWindow& window) {
  std::vector<int> values;
  // The one upper limit, a day in milliseconds, applies to all three numbers. N must be at least 1
  // because 0 stands for no fault: DemoServer starts the outage thread only for a page above 0.
  if (!ParseNumbers(text, ':', 3, 86400000, values) || values[0] < 1) return false;
  // The window is filled only once the whole text has proved valid: 2:1500:30 gives page 2, 1500
  // ms and 30 s.
  window.afterVideoPage = values[0];
  window.delay = std::chrono::milliseconds(values[1]);
  window.length = std::chrono::seconds(values[2]);
  return true;
}

// An absolute path of plain segments, e.g. /passport/signin (nothing a route pattern reads).
bool IsPlainPath(const std::string& path) {
  // The size test comes first so that path[0] and back() are not read on an empty string; it also
  // refuses a lone slash.
  if (path.size() < 2 || path[0] != '/' || path.back() == '/' ||
      path.find("//") != std::string::npos)
    return false;
  // isalnum needs the cast: where char is signed, a byte of non-ASCII text is negative, which is
  // undefined behaviour for it. A dot, colon or percent sign fails the test.
  return std::all_of(path.begin(), path.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '-';
  });
}

// Compares text rather than numbers, since 0 and 0000 are different codes here. Other spellings,
// such as 00, give nullopt, which the caller reports.
std::optional<SuccessCode> ParseSuccessCode(const std::string& text) {
  static const std::pair<const char*, SuccessCode> kCodes[] = {{"200", SuccessCode::k200},
                                                               {"0", SuccessCode::kZero},
                                                               {"0000", SuccessCode::kZeroText},
                                                               {"none", SuccessCode::kNone}};
  for (const auto& [name, code] : kCodes) {
    if (text == name) return code;
  }
  return std::nullopt;
}

CommandLine Error(std::string message) {
  CommandLine line;
  line.mode = CommandLine::Mode::kError;
  line.error = std::move(message);
  return line;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  ServerOptions& options = line.options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag == "--help" || flag == "-h") {
      line.mode = CommandLine::Mode::kHelp;
      return line;
    }
    // Switches without a value, each setting its option to the value given here.
    const std::tuple<const char*, bool*, bool> kSwitches[] = {
        {"--quot", &options.quoteEntities, true},
        {"--https", &options.conventions.https, true},
        {"--no-line-template", &options.conventions.lineTemplate, false},
        {"--intro-clip", &options.conventions.introClip, true},
        {"--real-player", &options.conventions.realPlayer, true},
    };
    const auto* onOff = std::find_if(std::begin(kSwitches), std::end(kSwitches),
                                     [&](const auto& entry) { return flag == std::get<0>(entry); });
    if (onOff != std::end(kSwitches)) {
      *std::get<1>(*onOff) = std::get<2>(*onOff);
      continue;
    }
    if (i + 1 >= args.size()) return Error(flag + " needs a value");
    const std::string& value = args[++i];
    if (flag == "--site-port" || flag == "--update-port") {
      int& port = flag == "--site-port" ? options.sitePort : options.updatePort;
      if (!ParseNumber(value, 0, 65535, port)) return Error("bad port for " + flag + ": " + value);
    } else if (flag == "--track-seconds") {
      if (!ParseNumber(value, 1, kMaxTrackSeconds, options.trackSeconds))
        return Error("--track-seconds takes 1 to " + std::to_string(kMaxTrackSeconds) + ": " +
                     value);
    } else if (flag == "--cert") {
      options.certFile = value;
    } else if (flag == "--key") {
      options.keyFile = value;
    } else if (flag == "--offer-version") {
      options.offerVersion = value;
    } else if (flag == "--new-program") {
      options.newProgramPath = value;
    } else if (flag == "--updater") {
      options.updaterPath = value;
    } else if (flag == "--courses") {
      if (!ParseNumber(value, 1, 10000, options.courses))
        return Error("--courses takes 1 to 10000: " + value);
    } else if (flag == "--page-delay" || flag == "--api-delay") {
      std::vector<int> range;
      if (!ParseNumbers(value, '-', 2, 600000, range) || range[0] > range[1])
        return Error(flag + " takes LO-HI in ms, LO <= HI: " + value);
      auto [low, high] = flag == "--page-delay"
                             ? std::tie(options.faults.pageDelayLow, options.faults.pageDelayHigh)
                             : std::tie(options.faults.apiDelayLow, options.faults.apiDelayHigh);
      low = std::chrono::milliseconds(range[0]);
      high = std::chrono::milliseconds(range[1]);
    } else if (flag == "--slow-html") {
      int ms = 0;
      if (!ParseNumber(value, 1, 600000, ms)) return Error("--slow-html takes MS: " + value);
      options.faults.slowHtml = std::chrono::milliseconds(ms);
    } else if (flag == "--outage" || flag == "--api-errors") {
      if (!ParseWindow(value,
                       flag == "--outage" ? options.faults.outage : options.faults.apiErrors))
        return Error(flag + " takes N:DELAY:SECONDS with N from 1: " + value);
    } else if (flag == "--expire-sessions" || flag == "--media-404") {
      int& page = flag == "--media-404" ? options.faults.media404AfterVideoPage
                                        : options.faults.expireSessionsAtVideoPage;
      if (!ParseNumber(value, 1, 1000000, page)) return Error(flag + " takes N from 1: " + value);
    } else if (flag == "--stall-media") {
      std::vector<int> values;
      if (!ParseNumbers(value, ':', 2, 86400, values) || values[0] < 1)
        return Error("--stall-media takes N:SECONDS with N from 1: " + value);
      options.faults.mediaStallAfterVideoPage = values[0];
      options.faults.mediaStall = std::chrono::seconds(values[1]);
    } else if (flag == "--success-code") {
      const auto code = ParseSuccessCode(value);
      if (!code) return Error("--success-code takes 200, 0, 0000 or none: " + value);
      options.conventions.successCode = *code;
    } else if (flag == "--sign-in-path") {
      if (!IsPlainPath(value))
        return Error("--sign-in-path takes an absolute path such as /passport/signin: " + value);
      options.conventions.signInPath = value;
    } else if (flag == "--progress-delay" || flag == "--heartbeat") {
      int seconds = 0;
      if (!ParseNumber(value, 1, 3600, seconds))
        return Error(flag + " takes 1 to 3600 seconds: " + value);
      (flag == "--heartbeat" ? options.conventions.heartbeat : options.conventions.progressDelay) =
          std::chrono::seconds(seconds);
    } else if (flag == "--single-page") {
      int ms = 0;
      if (!ParseNumber(value, 0, 60000, ms))
        return Error("--single-page takes LINGER_MS from 0 to 60000: " + value);
      options.conventions.singlePage = std::chrono::milliseconds(ms);
    } else if (flag == "--person-check") {
      int seconds = 0;
      if (!ParseNumber(value, 1, 3600, seconds))
        return Error("--person-check takes 1 to 3600 seconds: " + value);
      options.conventions.personCheck = std::chrono::seconds(seconds);
    } else if (flag == "--practice-closed") {
      if (!ParseNumber(value, 1, 10000, options.faults.practiceClosedCourse))
        return Error("--practice-closed takes N from 1: " + value);
    } else if (flag == "--lose-submissions") {
      std::vector<int> values;
      if (!ParseNumbers(value, ':', 2, 1000000, values) || values[0] < 1 || values[1] < 1)
        return Error("--lose-submissions takes N:COUNT, both from 1: " + value);
      options.faults.lostSubmissionsFrom = values[0];
      options.faults.lostSubmissionsCount = values[1];
    } else if (flag == "--answers-delay") {
      int ms = 0;
      if (!ParseNumber(value, 1, 600000, ms)) return Error("--answers-delay takes MS: " + value);
      options.faults.answersDelay = std::chrono::milliseconds(ms);
    } else if (flag == "--make-certs") {
      line.mode = CommandLine::Mode::kMakeCerts;
      line.certDirectory = value;
    } else {
      return Error("unknown option " + flag);
    }
  }
  if (line.mode == CommandLine::Mode::kServe &&
      (options.certFile.empty() || options.keyFile.empty())) {
    return Error("the update service needs --cert and --key (make them with --make-certs DIR)");
  }
  const int closed = options.faults.practiceClosedCourse;
  if (closed > 0 && !NthCourse(ServedTraining(options.courses), closed))
    return Error("--practice-closed: the training has no course " + std::to_string(closed));
  return line;
}

}  // namespace autostudy::demo
