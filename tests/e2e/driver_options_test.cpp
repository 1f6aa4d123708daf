#include "demo/driver/driver_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace autostudy::driver {
namespace {

using Args = std::vector<std::string>;

TEST(DriverOptionsTest, ReadsEveryFlag) {
  const std::filesystem::path ca = std::filesystem::temp_directory_path() / "driver-test-ca.pem";
  std::ofstream(ca) << "pem";
  const ParsedDriverCommandLine parsed = ParseDriverCommandLine(
      {"--site", "http://127.0.0.1:9000/", "--update-service", "https://127.0.0.1:9001/",
       "--ca-file", ca.string(), "--navigate", "http://127.0.0.1:9000/login?name=alice", "--start",
       "--stop-after-log", "x y", "--sign-in-after-log", "expired", "--sign-in-delay", "45",
       "--solve-person-check-after", "90", "--timeout", "240"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  const DriverOptions& options = *parsed.options;
  EXPECT_EQ(options.siteAddress, "http://127.0.0.1:9000/");
  EXPECT_EQ(options.updateServiceBase, "https://127.0.0.1:9001/");
  EXPECT_EQ(options.caPem, "pem");  // the file is read when the command line is
  EXPECT_EQ(options.navigateAddress, "http://127.0.0.1:9000/login?name=alice");
  EXPECT_TRUE(options.start);
  EXPECT_EQ(options.stopAfterLog, "x y");
  EXPECT_EQ(options.signInAfterLog, "expired");
  EXPECT_EQ(options.signInDelaySeconds, 45);
  EXPECT_EQ(options.timeoutSeconds, 240);
  EXPECT_EQ(options.solvePersonCheckAfterSeconds, 90);
  std::filesystem::remove(ca);

  const ParsedDriverCommandLine none = ParseDriverCommandLine({});
  ASSERT_TRUE(none.options);
  EXPECT_FALSE(none.options->start);
  EXPECT_FALSE(none.options->caPem);
  EXPECT_EQ(none.options->timeoutSeconds, 0);

  EXPECT_TRUE(ParseDriverCommandLine({"--site", "http://x/", "--help"}).helpRequested);
}

TEST(DriverOptionsTest, RejectsWhatCannotWork) {
  const Args cases[] = {
      {"--bogus"},
      {"start"},
      {"--site"},
      {"--site", "http://127.0.0.1:8480"},  // no trailing slash
      {"--site", "127.0.0.1:8480/"},
      {"--update-service", "ftp://127.0.0.1/"},
      {"--navigate", "login?name=alice"},
      {"--ca-file", "/nonexistent/ca.pem"},
      {"--ca-file", "/tmp"},
      {"--timeout", "0"},
      {"--timeout", "-5"},
      {"--timeout", "10s"},
      {"--timeout", "86401"},
      {"--stop-after-log", "x"},             // without --start
      {"--solve-person-check-after", "30"},  // without --start
      {"--start", "--solve-person-check-after", "0"},
      {"--start", "--stop-after-log", ""},
      {"--navigate", "http://127.0.0.1/login", "--sign-in-after-log", "x"},  // without --start
      {"--start", "--sign-in-after-log", "x"},  // no sign-in address to open again
      {"--start", "--navigate", "http://127.0.0.1/login", "--sign-in-after-log", ""},
      {"--start", "--navigate", "http://127.0.0.1/login", "--sign-in-delay", "45"},  // after what?
      {"--start", "--navigate", "http://127.0.0.1/login", "--sign-in-after-log", "x",
       "--sign-in-delay", "0"},
  };
  for (const Args& args : cases) {
    const ParsedDriverCommandLine parsed = ParseDriverCommandLine(args);
    EXPECT_FALSE(parsed.options) << args.front();
    EXPECT_FALSE(parsed.error.empty()) << args.front();
  }
}

TEST(DriverOptionsTest, OverridesOnlyTheGivenSettings) {
  Settings build;
  build.siteAddress = "http://build/";
  build.updateServiceBase = "https://build/";
  build.publisherName = "tervane";
  build.caPem = "build pem";

  // Default options stand for a command line without flags, so the build's own values must come
  // through untouched.
  const Settings same = DriverSettings(DriverOptions{}, build);
  EXPECT_EQ(same.siteAddress, build.siteAddress);
  EXPECT_EQ(same.updateServiceBase, build.updateServiceBase);
  EXPECT_EQ(same.caPem, build.caPem);

  DriverOptions options;
  options.siteAddress = "http://127.0.0.1:9000/";
  options.updateServiceBase = "https://127.0.0.1:9001/";
  options.caPem = "given pem";
  const Settings changed = DriverSettings(options, build);
  EXPECT_EQ(changed.siteAddress, "http://127.0.0.1:9000/");
  EXPECT_EQ(changed.updateServiceBase, "https://127.0.0.1:9001/");
  EXPECT_EQ(changed.caPem, "given pem");
  // No option set here concerns this field, so it must survive while its neighbours are replaced.
  EXPECT_EQ(changed.publisherName, "tervane");
}

}  // namespace
}  // namespace autostudy::driver
