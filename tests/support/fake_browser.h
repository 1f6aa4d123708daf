#pragma once

// A browser for tests: a page modelled as selector -> elements, a record of every operation, and
// the kit's events delivered on demand to the registered handlers. Safe to use from any thread;
// reactions, click actions and handlers run on the calling thread without the fake's lock held,
// so they may use the fake again.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kitapi/kit_interface.h"

namespace autostudy::test {

class FakeBrowser final : public browser::Browser, public browser::KitEvents {
 public:
  struct Element {
    std::string text;
    std::map<std::string, std::string> attributes;
    // Texts that successive reads of the element's text give one after the other; the last one
    // stays. Lets a test make a line advance while the code under test polls it.
    std::deque<std::string> nextTexts;
    // Runs after a click on the element has been recorded.
    std::function<void(FakeBrowser&)> onClick;
    // Runs after each read of the element's text, with the number of reads so far.
    std::function<void(FakeBrowser&, int reads)> onTextRead;
    int textReads = 0;
    // The video near the element (absent unless set); while it plays and does not stand still,
    // each read moves it on by videoStep seconds.
    browser::VideoState video;
    double videoStep = 0;
  };

  enum class OperationKind { kNavigate, kClick, kZoom, kWatchVideos };
  struct Operation {
    OperationKind kind;
    std::string target;   // navigate: the address; click: the selector
    int index = 0;        // click: the 1-based index
    double factor = 0;    // zoom
    bool enable = false;  // watch videos
    bool mute = false;    // watch videos
    std::string page;     // click: the address of the page clicked
  };
  struct Click {
    std::string selector;
    int index;
    bool operator==(const Click&) const = default;
  };

  using NavigateReaction = std::function<void(FakeBrowser&, const std::string& address)>;

  // The page. A selector names its elements in order (index 1 first).
  void SetElements(const std::string& selector, std::vector<Element> elements);
  // Every change of the page below raises Identity().changes, as the document's mutations do.
  // Change one element, adding empty elements up to index where the page has fewer.
  void SetText(const std::string& selector, int index, const std::string& text);
  void SetTextSequence(const std::string& selector, int index, std::vector<std::string> texts);
  void SetAttribute(const std::string& selector, int index, const std::string& name,
                    const std::string& value);
  void SetOnClick(const std::string& selector, int index, std::function<void(FakeBrowser&)> action);
  void SetOnTextRead(const std::string& selector, int index,
                     std::function<void(FakeBrowser&, int reads)> action);
  void SetVideo(const std::string& selector, int index, browser::VideoState video,
                double videoStep = 0);
  // Changes the video near an element where it stands (paused, covered, ...).
  void UpdateVideo(const std::string& selector, int index,
                   const std::function<void(browser::VideoState&)>& change);
  void ClearPage();
  void SetCurrentAddress(const std::string& address);

  // Each Navigate records the address, makes it the current one, clears the page, runs the
  // reactions whose fragment the address contains (in the order added) and then delivers
  // page-loaded.
  void OnNavigate(const std::string& fragment, NavigateReaction reaction);

  // Navigate as a single-page site's route change: the document stays, and so does the page
  // left (nothing is cleared, no page-loaded) until the reactions or the test change it.
  void SetRouteNavigation(bool routes);

  // Delayed commit, as on a slow site: Navigate keeps the old page, which other threads go on
  // reading, until they have read it a few times or the delay has passed; then the new page
  // commits and Navigate returns, as the kit's does.
  void SetCommitDelay(std::chrono::milliseconds delay);

  // Kit events, delivered to the handlers registered at the time (nothing when none is).
  void DeliverResponse(const std::string& address, const std::string& base64Body);
  void DeliverAddress(const std::string& address);
  void DeliverPageLoaded();
  void DeliverVideoPlayOrPause();
  void DeliverCertificateError(const std::string& address, const std::string& description);

  // What the code under test did, in order.
  std::vector<Operation> Operations() const;
  std::vector<std::string> Navigations() const;
  std::vector<Click> Clicks() const;
  // The indexes clicked under one selector, in order.
  std::vector<int> ClickedIndexes(const std::string& selector) const;

  // browser::Browser
  void Navigate(const std::string& address) override;
  std::string ElementText(const std::string& selector, int index = 1) override;
  std::string ElementAttribute(const std::string& selector, const std::string& attribute,
                               int index = 1) override;
  void ClickElement(const std::string& selector, int index = 1) override;
  int CountElements(const std::string& selector) override;
  browser::VideoState VideoNear(const std::string& selector, int index = 1) override;
  std::string CurrentAddress() override;
  browser::PageIdentity Identity() override;
  void SetZoomFactor(double factor) override;
  void WatchVideos(bool enable, bool mute) override;
  void SetAddressHandler(browser::AddressHandler handler) override;
  void SetResponseHandler(browser::ResponseHandler handler) override;
  void SetCertificateErrorHandler(browser::CertificateErrorHandler handler) override;

  // browser::KitEvents
  void SetPageLoadedHandler(int browserNumber, browser::EventHandler handler) override;
  void SetVideoPlayOrPauseHandler(int browserNumber, browser::EventHandler handler) override;

 private:
  void DeliverEvent(browser::EventHandler FakeBrowser::*handler);
  void SetEventHandler(browser::EventHandler FakeBrowser::*slot, browser::EventHandler handler);
  // The element at a 1-based index, created (with those before it) when missing. Lock held.
  Element& ElementAt(const std::string& selector, int index);
  // The element or nullptr. Lock held.
  Element* FindElement(const std::string& selector, int index);
  // Counts a read of the page while a commit is delayed. Lock held.
  void NoteRead();

  mutable std::mutex mutex_;
  std::condition_variable oldPageRead_;
  std::chrono::milliseconds commitDelay_{0};
  bool committing_ = false;
  bool routes_ = false;
  int oldPageReads_ = 0;
  std::map<std::string, std::vector<Element>> page_;
  std::string currentAddress_;
  // The fake shows a document from the start.
  browser::PageIdentity identity_{1, 0};
  std::vector<std::pair<std::string, NavigateReaction>> reactions_;
  std::vector<Operation> operations_;
  browser::AddressHandler addressHandler_;
  browser::ResponseHandler responseHandler_;
  browser::CertificateErrorHandler certificateErrorHandler_;
  browser::EventHandler pageLoadedHandler_;
  browser::EventHandler videoPlayOrPauseHandler_;
};

}  // namespace autostudy::test
