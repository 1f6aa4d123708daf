#include "browser/browser_host.h"

#include <gtest/gtest.h>

#include "context_fixture.h"

namespace autostudy::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Kind = FakeBrowser::OperationKind;

// Serves both as the key for the labels given to the fake and as the selector expected in its
// clicks, so it has to match the selector the play handler uses.
const std::string kPlayerButton = ".plyr__controls button";

class BrowserHostTest : public ContextTest {
 protected:
  // The fake has to be in the context before a test registers handlers, since it is the object
  // that delivers the events afterwards.
  void SetUp() override { UseFakeBrowser(); }
};

TEST_F(BrowserHostTest, PageLoadSetsZoomAndMutedVideoWatchAndLogsOnceAfterSeveralRegistrations) {
  // A new registration has to replace the old one. If registrations added up, the single delivery
  // below would give three zooms, three watches and three log lines instead of one of each.
  for (int i = 0; i < 3; ++i) RegisterBrowserHandlers(context);

  fakeBrowser->DeliverPageLoaded();

  // The order counts as well: the zoom comes first, then the video watch. The size is asserted
  // before indexing, so a missing operation ends the test instead of reading past the vector.
  const auto operations = fakeBrowser->Operations();
  ASSERT_EQ(operations.size(), 2u);
  EXPECT_EQ(operations[0].kind, Kind::kZoom);
  EXPECT_EQ(operations[0].factor, 0.9);
  EXPECT_EQ(operations[1].kind, Kind::kWatchVideos);
  EXPECT_TRUE(operations[1].enable);
  EXPECT_TRUE(operations[1].mute);
  EXPECT_THAT(LogMessages(context.window), ElementsAre("页面加载完成"));
}

struct PlayerCase {
  const char* name;
  std::vector<std::string> buttonLabels;  // aria-label of each player button, in page order
  bool expectClick;
};

class VideoPlayOrPauseTest : public BrowserHostTest,
                             public ::testing::WithParamInterface<PlayerCase> {};

TEST_P(VideoPlayOrPauseTest, PressesTheFirstPlayerButtonOnlyWhenItOffersPlay) {
  const PlayerCase& c = GetParam();
  for (size_t i = 0; i < c.buttonLabels.size(); ++i) {
    fakeBrowser->SetAttribute(kPlayerButton, static_cast<int>(i + 1), "aria-label",
                              c.buttonLabels[i]);
    fakeBrowser->SetVideo(kPlayerButton, static_cast<int>(i + 1),
                          {.present = true, .hasSource = true, .paused = true});
  }
  RegisterBrowserHandlers(context);

  fakeBrowser->DeliverVideoPlayOrPause();

  if (c.expectClick) {
    EXPECT_THAT(fakeBrowser->Clicks(), ElementsAre(FakeBrowser::Click{kPlayerButton, 1}));
    EXPECT_THAT(LogMessages(context.window), ElementsAre("自动点击播放视频"));
  } else {
    EXPECT_THAT(fakeBrowser->Clicks(), IsEmpty());
    EXPECT_THAT(LogMessages(context.window), IsEmpty());
  }
}

// The label has to match "Play" exactly, so "play" in lower case gives no click, and neither does
// a page without a button. The last argument turns each case's name into the test's suffix, so the
// names have to be unique and limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Labels, VideoPlayOrPauseTest,
    ::testing::Values(PlayerCase{"Play", {"Play"}, true},
                      PlayerCase{"PlayWithMoreButtons", {"Play", "Mute"}, true},
                      PlayerCase{"Pause", {"Pause"}, false}, PlayerCase{"NoPlayer", {}, false},
                      PlayerCase{"LowerCase", {"play"}, false},
                      PlayerCase{"PlayOnlyOnALaterButton", {"Pause", "Play"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The handler and the monitor share one record of the press made for a pause: the page's own
// pause events after a press change nothing until the video was seen playing.
TEST_F(BrowserHostTest, PlayOrPauseEventsPressOncePerPause) {
  fakeBrowser->SetAttribute(kPlayerButton, 1, "aria-label", "Play");
  fakeBrowser->SetVideo(kPlayerButton, 1, {.present = true, .hasSource = true, .paused = true});
  RegisterBrowserHandlers(context);
  for (int event = 0; event < 5; ++event) fakeBrowser->DeliverVideoPlayOrPause();
  EXPECT_THAT(fakeBrowser->Clicks(), ElementsAre(FakeBrowser::Click{kPlayerButton, 1}));

  fakeBrowser->UpdateVideo(kPlayerButton, 1, [](browser::VideoState& v) { v.paused = false; });
  fakeBrowser->DeliverVideoPlayOrPause();
  fakeBrowser->UpdateVideo(kPlayerButton, 1, [](browser::VideoState& v) { v.paused = true; });
  fakeBrowser->DeliverVideoPlayOrPause();
  fakeBrowser->DeliverVideoPlayOrPause();
  EXPECT_EQ(fakeBrowser->Clicks().size(), 2u);
  EXPECT_THAT(LogMessages(context.window), ElementsAre("自动点击播放视频", "自动点击播放视频"));
}

TEST_F(BrowserHostTest, RefusedCertificateIsLoggedWithItsAddressAndReason) {
  RegisterBrowserHandlers(context);
  fakeBrowser->DeliverCertificateError("https://study.test/usercenter/index",
                                       "The certificate is not trusted");
  EXPECT_THAT(LogMessages(context.window),
              ElementsAre("网站证书无法验证,已拒绝打开 https://study.test/usercenter/index (The "
                          "certificate is not trusted)"));
}

TEST_F(BrowserHostTest, ReportedAddressIsLogged) {
  RegisterBrowserHandlers(context);
  fakeBrowser->DeliverAddress(kSite + "videoPlayer?uId=9");
  EXPECT_EQ(OnAddressReported(context, "about:blank"), 0);
  // The log is read newest first: "about:blank" was reported second and stands in front of the
  // address delivered before it.
  EXPECT_THAT(LogMessages(context.window), ElementsAre("about:blank", kSite + "videoPlayer?uId=9"));
}

TEST_F(BrowserHostTest, InterceptedResponseGoesToTheCapture) {
  std::vector<std::string> captured;
  context.services.onResourceResponse = [&](AppContext& handlerContext, int,
                                            const std::string& address, const std::string&,
                                            const std::string&, const std::string& body) {
    // The handler has to pass on the very context it was registered with, not a copy, so the
    // addresses are compared. The body is expected exactly as delivered, still encoded.
    EXPECT_EQ(&handlerContext, &context);
    captured.push_back(address + " " + body);
  };
  RegisterBrowserHandlers(context);
  fakeBrowser->DeliverResponse(kSite + "api/course/list", "e30=");
  EXPECT_THAT(captured, ElementsAre(kSite + "api/course/list e30="));
}

// What the kit's two exports were called with.
struct KitCalls {
  std::vector<std::string> deployed;  // directories given to the deployment, in order
  int initValue = -1;
  const void* optionBytes = nullptr;
  int optionLength = -1;
  std::string initFolder;
  void* hostWindow = nullptr;
  std::string openAddress;
};

// Stands in for the kit: deployment only notes its directory, and init notes its arguments, fills
// both out pointers and returns 1. The fake browser is not put into the context here, so
// context.browser starts as a placeholder until OpenBrowser stores something.
class KitCallTest : public ContextTest {
 protected:
  void SetUp() override {
    context.services.deployKit = [this](AppContext&, std::string& directory) {
      calls.deployed.push_back(directory);
    };
    context.services.initKit = [this](int value, const void* bytes, int length,
                                      browser::KitObject** kitObject,
                                      browser::KitEvents** kitEvents, const char* folder) {
      calls.initValue = value;
      calls.optionBytes = bytes;
      calls.optionLength = length;
      calls.initFolder = folder;
      *kitObject = &kitObjectOfTheKit;
      *kitEvents = fakeBrowser.get();
      return 1;
    };
  }

  KitCalls calls;
  browser::PlaceholderKitObject kitObjectOfTheKit;
};

// The folder is an in and out parameter. Deployment sees it while it is still empty; the program
// directory then takes its place, both in the call to the kit and in the caller's string.
TEST_F(KitCallTest, InitializeKitDeploysAndPassesTheProgramDirectoryForAnEmptyFolder) {
  std::string folder;
  InitializeKit(context, {}, 0, folder);

  EXPECT_THAT(calls.deployed, ElementsAre(""));
  EXPECT_EQ(calls.initValue, 0);
  EXPECT_EQ(calls.optionBytes, nullptr);
  EXPECT_EQ(calls.optionLength, 0);
  EXPECT_EQ(calls.initFolder, "/opt/prog");
  EXPECT_EQ(folder, "/opt/prog");
  EXPECT_EQ(context.kitObject.Get().get(), &kitObjectOfTheKit);
  EXPECT_EQ(context.kitEvents.Get().get(), fakeBrowser.get());
}

TEST_F(KitCallTest, InitializeKitPassesOptionBytesAndAGivenFolder) {
  // The explicit length keeps the zero byte in the middle. Code that measured the options as a C
  // string would pass 1 instead of 3, and comparing with options.data() shows that the bytes are
  // handed over without a copy.
  const std::string options("a\0b", 3);
  std::string folder = "/srv/kit";
  InitializeKit(context, options, 5, folder);

  EXPECT_EQ(calls.initValue, 5);
  EXPECT_EQ(calls.optionBytes, options.data());
  EXPECT_EQ(calls.optionLength, 3);
  EXPECT_EQ(calls.initFolder, "/srv/kit");
}

TEST_F(KitCallTest, InitializeKitKeepsThePlaceholdersWhenTheKitFillsNothingIn) {
  // This init returns 0 and leaves both out pointers alone, so the placeholders have to stay and
  // callers still find an object behind each pointer.
  context.services.initKit = [](int, const void*, int, browser::KitObject**, browser::KitEvents**,
                                const char*) { return 0; };
  std::string folder;
  InitializeKit(context, {}, 0, folder);
  EXPECT_NE(dynamic_cast<browser::PlaceholderKitEvents*>(context.kitEvents.Get().get()), nullptr);
  EXPECT_NE(dynamic_cast<browser::PlaceholderKitObject*>(context.kitObject.Get().get()), nullptr);
}

TEST_F(KitCallTest, OpenBrowserStoresWhatTheKitReturnsOnlyWhenAskedTo) {
  int hostWindow = 0;
  context.services.openKit = [this, &hostWindow](void* host, const char* address,
                                                 const browser::BrowserOpenOptions*) {
    calls.hostWindow = host;
    calls.openAddress = address;
    return fakeBrowser.get();
  };
  const browser::BrowserOpenOptions options;

  // With the flag false the kit does open a browser and the call succeeds, yet the result is not
  // stored. With true the same slot takes the returned pointer. Both calls run the deployment
  // first, hence two empty directories in the record.
  EXPECT_TRUE(OpenBrowser(context, context.browser, false, &hostWindow, kSite, options));
  EXPECT_NE(dynamic_cast<browser::PlaceholderBrowser*>(context.browser.Get().get()), nullptr);

  EXPECT_TRUE(OpenBrowser(context, context.browser, true, &hostWindow, kSite + "x", options));
  EXPECT_EQ(context.browser.Get().get(), fakeBrowser.get());
  EXPECT_EQ(calls.hostWindow, &hostWindow);
  EXPECT_EQ(calls.openAddress, kSite + "x");
  EXPECT_THAT(calls.deployed, ElementsAre("", ""));
}

TEST_F(KitCallTest, FailedOpenLeavesThePlaceholder) {
  const browser::BrowserOpenOptions options;
  EXPECT_FALSE(OpenBrowser(context, context.browser, true, nullptr, kSite, options));
  EXPECT_NE(dynamic_cast<browser::PlaceholderBrowser*>(context.browser.Get().get()), nullptr);
}

}  // namespace
}  // namespace autostudy::test
