#pragma once

// What the program calls of the browser kit library "WebView2Plus.dll" and relies on. Texts are
// GBK both ways; the kit converts at its edge. Until the kit fills them in, the program's
// references name the do-nothing placeholders below, whose operations return 0 or "".

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace browser {

// Callback for each address the kit reports; the result has no meaning to the kit.
using AddressHandler = std::function<int(int, const std::string& address)>;
// Callback for each intercepted response: a value of the kit's, the request's address, the
// request and header texts, and the response body as Base64 text.
using ResponseHandler =
    std::function<int(int, const std::string& address, const std::string& request,
                      const std::string& headers, const std::string& base64Body)>;
// Callback for page-loaded and video play-or-pause events; both arguments are ignored.
using EventHandler = std::function<void(int, int)>;
// Callback for a page whose certificate the kit refused: the page's address and why.
using CertificateErrorHandler =
    std::function<void(const std::string& address, const std::string& description)>;

// Where a <video> stands. present is false when the page has no such video.
struct VideoState {
  bool present = false;
  bool hasSource = false;  // whether the page has given it media to play
  double position = 0;     // seconds into the media
  bool paused = true;
  bool ended = false;
  int error = 0;  // the media error's code: 1 aborted, 2 network, 3 decode, 4 source unusable
  // Something outside the video's own player (the nearest ancestor that holds the element and
  // the video) lies on top of the video's centre, scrolled into view if need be: a dialog or an
  // overlay of the page.
  bool covered = false;
};

// Which document the top frame shows and how far it has changed since. document numbers the
// top frame's documents in the order the kit first saw them, from 1 (a reload is a new one; a
// route change inside one document is not); changes counts the mutation records of that
// document's tree since it was created (each a change of its children, an attribute or a text).
struct PageIdentity {
  std::uint64_t document = 0;
  std::uint64_t changes = 0;
  bool operator==(const PageIdentity&) const = default;
};

// Elements are chosen by a CSS selector and a 1-based index (the first match by default).
// Every operation is synchronous and may be called from any thread.
//
// Page changes are exact:
// - From the moment Navigate is called, no element operation answers from the document it
//   leaves: until the new document is there, they answer as if no element matched ("", 0, no
//   click) and Identity as if there were no document. This holds for every thread and for
//   operations already under way, whatever the site's speed and also when the navigation fails.
// - An address that differs from the current one only in its fragment is a route change inside
//   the document: the document stays and keeps answering, with whatever the page still shows of
//   the old route; Identity tells the caller that it is the same document.
// - Off the GUI thread, Navigate returns once the new document has been parsed (an error page
//   counts), or once the load has failed, or, for a route change, once the document shows the
//   new address; after at most 15 s in any case. On the GUI thread it only starts the load and
//   returns at once.
// - An operation whose document goes away meanwhile ends at once with the empty result.
// - Events are delivered on one thread of the kit's own, never the GUI thread, in the order they
//   happened; handlers may call the browser.
class Browser {
 public:
  virtual ~Browser() = default;
  virtual void Navigate(const std::string& address) = 0;
  virtual std::string ElementText(const std::string& selector, int index = 1) = 0;
  virtual std::string ElementAttribute(const std::string& selector, const std::string& attribute,
                                       int index = 1) = 0;
  virtual void ClickElement(const std::string& selector, int index = 1) = 0;
  virtual int CountElements(const std::string& selector) = 0;
  // The video that belongs to the element: the first <video> in the nearest of the element and
  // its ancestors that holds one. Absent when no element matches or none of them holds a video.
  virtual VideoState VideoNear(const std::string& selector, int index = 1) = 0;
  virtual std::string CurrentAddress() = 0;
  // The top frame's document shown now; 0 for both while there is none.
  virtual PageIdentity Identity() = 0;
  virtual void SetZoomFactor(double factor) = 0;
  // With enable, pages report each video play and pause; with mute every video plays at volume 0.
  virtual void WatchVideos(bool enable, bool mute) = 0;
  // Registering again replaces the handler.
  virtual void SetAddressHandler(AddressHandler handler) = 0;
  // Only the site's own pages are heard: responses and video events come from the top frame
  // while it shows the origin (scheme, host, port) of the address the browser was opened at, and
  // from its frames of that origin, whatever host answered the request.
  virtual void SetResponseHandler(ResponseHandler handler) = 0;
  // A certificate that no trusted authority vouches for is refused, and the handler told.
  virtual void SetCertificateErrorHandler(CertificateErrorHandler handler) = 0;
};

// The kit's object; the program relies on none of its operations.
class KitObject {
 public:
  virtual ~KitObject() = default;
};

class KitEvents {
 public:
  virtual ~KitEvents() = default;
  // Registering again replaces the handler; browserNumber is 0 for the program's one browser.
  virtual void SetPageLoadedHandler(int browserNumber, EventHandler handler) = 0;
  virtual void SetVideoPlayOrPauseHandler(int browserNumber, EventHandler handler) = 0;
};

// The open options: 27 fields, zero or empty at first. Fields 5, 7, 9, 10, 16, 17, 26 and 27
// (1-based) are texts; the program sets field 7 (data folder), field 26 (certificate authorities
// the site may be signed by, PEM, beside the system's) and the switches 23 and 24.
struct BrowserOpenOptions {
  static constexpr int kFieldCount = 27;
  static constexpr int kDataFolderField = 7;
  static constexpr int kTrustedCaField = 26;
  static constexpr int kSwitchFields[] = {23, 24};

  std::array<std::int32_t, kFieldCount> numbers{};
  std::array<std::string, kFieldCount> texts{};

  std::int32_t& Number(int field) { return numbers[field - 1]; }
  std::string& Text(int field) { return texts[field - 1]; }
  const std::string& Text(int field) const { return texts[field - 1]; }
};

class PlaceholderBrowser final : public Browser {
 public:
  void Navigate(const std::string&) override {}
  std::string ElementText(const std::string&, int) override { return {}; }
  std::string ElementAttribute(const std::string&, const std::string&, int) override { return {}; }
  void ClickElement(const std::string&, int) override {}
  int CountElements(const std::string&) override { return 0; }
  VideoState VideoNear(const std::string&, int) override { return {}; }
  std::string CurrentAddress() override { return {}; }
  PageIdentity Identity() override { return {}; }
  void SetZoomFactor(double) override {}
  void WatchVideos(bool, bool) override {}
  void SetAddressHandler(AddressHandler) override {}
  void SetResponseHandler(ResponseHandler) override {}
  void SetCertificateErrorHandler(CertificateErrorHandler) override {}
};

class PlaceholderKitObject final : public KitObject {};

class PlaceholderKitEvents final : public KitEvents {
 public:
  void SetPageLoadedHandler(int, EventHandler) override {}
  void SetVideoPlayOrPauseHandler(int, EventHandler) override {}
};

// A process-wide reference to one of the kit's objects: replaced once the kit answers, read from
// any thread. The object stays alive for the duration of each call made through it.
template <class Interface>
class KitRef {
 public:
  explicit KitRef(std::shared_ptr<Interface> initial) : object_(std::move(initial)) {}
  std::shared_ptr<Interface> Get() const {
    std::lock_guard lock(mutex_);
    return object_;
  }
  std::shared_ptr<Interface> operator->() const { return Get(); }
  void Reset(std::shared_ptr<Interface> object) {
    std::lock_guard lock(mutex_);
    object_ = std::move(object);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<Interface> object_;
};

// Signatures of the kit library's exports, bound by name at their first call. Objects the kit
// hands out live as long as the process.
extern "C" {
using StartInitExport = int(const char* dataFolder);
using InitExport = int(int value, const void* optionBytes, int optionLength, KitObject** kitObject,
                       KitEvents** kitEvents, const char* folder);
using OpenExport = Browser*(void* hostWindow, const char* startAddress,
                            const BrowserOpenOptions* options);
}

}  // namespace browser
