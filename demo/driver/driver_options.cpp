#include "demo/driver/driver_options.h"

#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <iterator>

#include "platform/codepage.h"

namespace autostudy::driver {

std::string DriverUsage() {
  const std::u8string_view usage =
      u8"usage: autostudy-driver [--site URL] [--update-service URL] [--ca-file PATH]\n"
      u8"                        [--navigate URL] [--start [--stop-after-log TEXT]\n"
      u8"                        [--sign-in-after-log TEXT [--sign-in-delay SECONDS]]]\n"
      u8"                        [--solve-person-check-after SECONDS] [--timeout SECONDS]\n"
      u8"  --site URL            the platform site's base address (ending in /)\n"
      u8"  --update-service URL  the update service's base address (ending in /)\n"
      u8"  --ca-file PATH        a CA certificate file (PEM) to trust beside the system's\n"
      u8"  --navigate URL        open this address once start-up has finished\n"
      u8"  --start               click \"开始任务\" once the page has delivered its courses\n"
      u8"  --stop-after-log TEXT click \"中止任务\" when a log line holds TEXT, then start again\n"
      u8"  --sign-in-after-log TEXT  open the --navigate address (a sign-in) again when a log\n"
      u8"                        line holds TEXT, as a user would after the sign-in expired\n"
      u8"  --sign-in-delay SECONDS  sign in again only this long after that line, as a user\n"
      u8"                        who comes back to the window later\n"
      u8"  --solve-person-check-after SECONDS  solve the demo site's security check this long\n"
      u8"                        after it first showed, as a person at the window would\n"
      u8"  --timeout SECONDS     give up (exit code 1) when the task has not ended by then\n"
      u8"Prints the activity log as it grows. Exit code 0 when the task ended by itself.\n";
  return {usage.begin(), usage.end()};
}

namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool IsWebAddress(const std::string& text) {
  for (const std::string scheme : {"http://", "https://"}) {
    if (StartsWith(text, scheme) && text.size() > scheme.size()) return true;
  }
  return false;
}

bool IsBaseAddress(const std::string& text) {
  return IsWebAddress(text) && text.back() == '/';
}

std::optional<std::string> ReadRegularFile(const std::string& path) {
  struct stat entry {};
  // Directories and devices are refused before opening; stat follows links, so a link to a regular
  // file is accepted. An empty file gives an empty text, not nullopt.
  if (stat(path.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::optional<int> Seconds(const std::string& text) {
  constexpr int kLongest = 24 * 60 * 60;
  int value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // The whole text must be the number: "90" gives 90, while "90s" stops before the end and fails.
  // "+5" and values too large for an int fail as well.
  if (text.empty() || error != std::errc() || stop != end || value < 1 || value > kLongest)
    return std::nullopt;
  return value;
}

}  // namespace

ParsedDriverCommandLine ParseDriverCommandLine(const std::vector<std::string>& args) {
  ParsedDriverCommandLine parsed;
  DriverOptions options;
  auto fail = [&parsed](std::string error) {
    parsed.error = std::move(error);
    return parsed;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag == "--help" || flag == "-h") {
      parsed.helpRequested = true;
      return parsed;
    }
    if (flag == "--start") {
      options.start = true;
      continue;
    }
    const bool takesValue = flag == "--site" || flag == "--update-service" || flag == "--ca-file" ||
                            flag == "--navigate" || flag == "--timeout" ||
                            flag == "--stop-after-log" || flag == "--sign-in-after-log" ||
                            flag == "--sign-in-delay" || flag == "--solve-person-check-after";
    if (!takesValue) return fail("unknown argument " + flag);
    if (i + 1 == args.size()) return fail(flag + " needs a value");
    const std::string& value = args[++i];
    if (flag == "--site" || flag == "--update-service") {
      if (!IsBaseAddress(value))
        return fail(flag + " needs an http:// or https:// address ending in /, not " + value);
      (flag == "--site" ? options.siteAddress : options.updateServiceBase) = value;
    } else if (flag == "--navigate") {
      if (!IsWebAddress(value)) return fail("--navigate needs an http:// or https:// address");
      options.navigateAddress = value;
    } else if (flag == "--ca-file") {
      options.caPem = ReadRegularFile(value);
      if (!options.caPem) return fail("--ca-file: no such file " + value);
    } else if (flag == "--timeout" || flag == "--sign-in-delay" ||
               flag == "--solve-person-check-after") {
      const std::optional<int> seconds = Seconds(value);
      if (!seconds) return fail(flag + " needs whole seconds from 1 to 86400, not " + value);
      (flag == "--timeout"         ? options.timeoutSeconds
       : flag == "--sign-in-delay" ? options.signInDelaySeconds
                                   : options.solvePersonCheckAfterSeconds) = *seconds;
    } else if (flag == "--sign-in-after-log") {
      if (value.empty()) return fail("--sign-in-after-log needs a text");
      options.signInAfterLog = value;
    } else {
      if (value.empty()) return fail("--stop-after-log needs a text");
      options.stopAfterLog = value;
    }
  }
  if (!options.stopAfterLog.empty() && !options.start)
    return fail("--stop-after-log only makes sense with --start");
  if (!options.signInAfterLog.empty() && (!options.start || options.navigateAddress.empty()))
    return fail("--sign-in-after-log needs --start and a --navigate sign-in address");
  if (options.solvePersonCheckAfterSeconds > 0 && !options.start)
    return fail("--solve-person-check-after only makes sense with --start");
  if (options.signInDelaySeconds > 0 && options.signInAfterLog.empty())
    return fail("--sign-in-delay only makes sense with --sign-in-after-log");
  parsed.options = std::move(options);
  return parsed;
}

Settings DriverSettings(const DriverOptions& options, Settings buildSettings) {
  Settings settings = std::move(buildSettings);
  if (!options.siteAddress.empty()) settings.siteAddress = platform::Utf8ToGbk(options.siteAddress);
  if (!options.updateServiceBase.empty())
    settings.updateServiceBase = platform::Utf8ToGbk(options.updateServiceBase);
  // This tests whether a file was given, not whether it has contents, so an empty file still
  // replaces the build's value.
  if (options.caPem) settings.caPem = *options.caPem;
  return settings;
}

}  // namespace autostudy::driver
