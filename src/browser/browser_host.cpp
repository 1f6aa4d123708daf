#include "browser/browser_host.h"

#include <memory>

#include "appcore/activity_log.h"
#include "appcore/app_context.h"
#include "appcore/course_page.h"

namespace autostudy {
namespace {

// KitEventHandlers files handlers under this number, so an event raised for a different number
// does not reach the ones registered here.
constexpr int kBrowserNumber = 0;

// The kit's objects live as long as the process; the program never deletes them.
template <class Interface>
std::shared_ptr<Interface> KitOwned(Interface* object) {
  // The empty deleter lets kit objects share the reference type used elsewhere: dropping the last
  // reference frees the bookkeeping but leaves the object alone.
  return std::shared_ptr<Interface>(object, [](Interface*) {});
}

void EnsureKitDeployed(AppContext& context) {
  std::string noDirectory;
  context.services.deployKit(context, noDirectory);
}

}  // namespace

void InitializeKit(AppContext& context, const std::string& optionBytes, int value,
                   std::string& folder) {
  EnsureKitDeployed(context);
  const void* bytes = optionBytes.empty() ? nullptr : optionBytes.data();
  const int length = static_cast<int>(optionBytes.size());
  if (folder.empty()) folder = context.programDirectory;
  // The kit receives the addresses of these locals and may overwrite them. Starting them at the
  // current objects lets the checks after the call tell a new object from one left as it was.
  browser::KitObject* kitObject = context.kitObject.Get().get();
  browser::KitEvents* kitEvents = context.kitEvents.Get().get();
  context.services.initKit(value, bytes, length, &kitObject, &kitEvents, folder.c_str());
  // A kit that leaves an object out keeps the placeholder in its place.
  if (kitObject && kitObject != context.kitObject.Get().get()) {
    context.kitObject.Reset(KitOwned(kitObject));
  }
  if (kitEvents && kitEvents != context.kitEvents.Get().get()) {
    context.kitEvents.Reset(KitOwned(kitEvents));
  }
}

bool OpenBrowser(AppContext& context, browser::KitRef<browser::Browser>& target, bool store,
                 void* hostWindow, const std::string& startAddress,
                 const browser::BrowserOpenOptions& options) {
  EnsureKitDeployed(context);
  browser::Browser* opened = context.services.openKit(hostWindow, startAddress.c_str(), &options);
  // Without store the result still says whether a browser opened, but target is left alone and the
  // pointer is not handed on.
  if (opened && store) target.Reset(KitOwned(opened));
  return opened != nullptr;
}

// The lambdas hold context by reference, so it must outlive every event the kit can still deliver.
void RegisterBrowserHandlers(AppContext& context) {
  context.kitEvents->SetPageLoadedHandler(kBrowserNumber,
                                          [&context](int, int) { OnPageLoaded(context); });
  context.kitEvents->SetVideoPlayOrPauseHandler(
      kBrowserNumber, [&context](int, int) { OnVideoPlayOrPause(context); });
  context.browser->SetAddressHandler(
      [&context](int, const std::string& address) { return OnAddressReported(context, address); });
  context.browser->SetResponseHandler(
      [&context](int value, const std::string& address, const std::string& request,
                 const std::string& headers, const std::string& base64Body) {
        context.services.onResourceResponse(context, value, address, request, headers, base64Body);
        return 0;
      });
  context.browser->SetCertificateErrorHandler(
      [&context](const std::string& address, const std::string& description) {
        OnCertificateRefused(context, address, description);
      });
}

void OnPageLoaded(AppContext& context) {
  // One reference serves both calls, so they reach the same browser even if the context's
  // reference is reset between them.
  const auto browser = context.browser.Get();
  browser->SetZoomFactor(0.9);
  browser->WatchVideos(true, true);
  AddLogLine(context, "页面加载完成");
}

void OnVideoPlayOrPause(AppContext& context) {
  // The monitor's rule: a page that pauses again at once is not fought.
  PressPlayOncePerPause(context, "自动点击播放视频");
}

int OnAddressReported(AppContext& context, const std::string& address) {
  AddLogLine(context, address);
  return 0;
}

void OnCertificateRefused(AppContext& context, const std::string& address,
                          const std::string& description) {
  AddLogLine(context, "网站证书无法验证,已拒绝打开 " + address + " (" + description + ")");
}

}  // namespace autostudy
