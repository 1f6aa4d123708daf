#include "fake_browser.h"

namespace autostudy::test {
namespace {

// Reads of the old page by other threads after which a delayed commit goes ahead.
constexpr int kOldPageReadsBeforeCommit = 3;

}  // namespace

void FakeBrowser::SetCommitDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  commitDelay_ = delay;
}

// Called by the reads of elements, attributes, counts and videos, but not by CurrentAddress or
// ClickElement, which therefore do not bring a delayed commit closer. Every read wakes Navigate,
// whose wait condition decides whether there have been enough.
void FakeBrowser::NoteRead() {
  if (!committing_) return;
  ++oldPageReads_;
  oldPageRead_.notify_all();
}

void FakeBrowser::SetElements(const std::string& selector, std::vector<Element> elements) {
  std::lock_guard lock(mutex_);
  page_[selector] = std::move(elements);
  ++identity_.changes;
}

// The index must be at least 1. With one element on the page and index 3, the list grows to three
// and the last is returned. Growing may move the elements, so a reference is good only until the
// list changes or the lock is released.
FakeBrowser::Element& FakeBrowser::ElementAt(const std::string& selector, int index) {
  std::vector<Element>& elements = page_[selector];
  if (static_cast<int>(elements.size()) < index) elements.resize(index);
  return elements[index - 1];
}

// Looks up with find rather than the subscript, so that reading an unknown selector does not add
// it to the page. Index 0 and an index past the end both give nullptr.
FakeBrowser::Element* FakeBrowser::FindElement(const std::string& selector, int index) {
  auto found = page_.find(selector);
  if (found == page_.end() || index < 1 || index > static_cast<int>(found->second.size())) {
    return nullptr;
  }
  return &found->second[index - 1];
}

void FakeBrowser::SetText(const std::string& selector, int index, const std::string& text) {
  std::lock_guard lock(mutex_);
  Element& element = ElementAt(selector, index);
  element.text = text;
  element.nextTexts.clear();
  ++identity_.changes;
}

// The present text stays until the next read, which already gives the first of the sequence: "a",
// "b" is read as "a", "b", "b". A sequence still in progress is replaced.
void FakeBrowser::SetTextSequence(const std::string& selector, int index,
                                  std::vector<std::string> texts) {
  std::lock_guard lock(mutex_);
  Element& element = ElementAt(selector, index);
  element.nextTexts.assign(texts.begin(), texts.end());
}

void FakeBrowser::SetAttribute(const std::string& selector, int index, const std::string& name,
                               const std::string& value) {
  std::lock_guard lock(mutex_);
  ElementAt(selector, index).attributes[name] = value;
  ++identity_.changes;
}

void FakeBrowser::SetOnClick(const std::string& selector, int index,
                             std::function<void(FakeBrowser&)> action) {
  std::lock_guard lock(mutex_);
  ElementAt(selector, index).onClick = std::move(action);
}

void FakeBrowser::SetOnTextRead(const std::string& selector, int index,
                                std::function<void(FakeBrowser&, int reads)> action) {
  std::lock_guard lock(mutex_);
  ElementAt(selector, index).onTextRead = std::move(action);
}

void FakeBrowser::SetVideo(const std::string& selector, int index, browser::VideoState video,
                           double videoStep) {
  std::lock_guard lock(mutex_);
  Element& element = ElementAt(selector, index);
  element.video = video;
  element.videoStep = videoStep;
  ++identity_.changes;
}

void FakeBrowser::UpdateVideo(const std::string& selector, int index,
                              const std::function<void(browser::VideoState&)>& change) {
  std::lock_guard lock(mutex_);
  change(ElementAt(selector, index).video);
  ++identity_.changes;
}

void FakeBrowser::SetRouteNavigation(bool routes) {
  std::lock_guard lock(mutex_);
  routes_ = routes;
}

void FakeBrowser::ClearPage() {
  std::lock_guard lock(mutex_);
  page_.clear();
  ++identity_.changes;
}

void FakeBrowser::SetCurrentAddress(const std::string& address) {
  std::lock_guard lock(mutex_);
  currentAddress_ = address;
}

// Reactions add up instead of replacing one another, and ClearPage does not remove them.
void FakeBrowser::OnNavigate(const std::string& fragment, NavigateReaction reaction) {
  std::lock_guard lock(mutex_);
  reactions_.emplace_back(fragment, std::move(reaction));
}

// The copy lets the handler run without the lock and keeps it alive even if it registers another
// handler in its own place.
void FakeBrowser::DeliverResponse(const std::string& address, const std::string& base64Body) {
  browser::ResponseHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = responseHandler_;
  }
  if (handler) handler(0, address, "", "", base64Body);
}

void FakeBrowser::DeliverAddress(const std::string& address) {
  browser::AddressHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = addressHandler_;
  }
  if (handler) handler(0, address);
}

void FakeBrowser::DeliverPageLoaded() {
  DeliverEvent(&FakeBrowser::pageLoadedHandler_);
}

void FakeBrowser::DeliverVideoPlayOrPause() {
  DeliverEvent(&FakeBrowser::videoPlayOrPauseHandler_);
}

void FakeBrowser::DeliverCertificateError(const std::string& address,
                                          const std::string& description) {
  browser::CertificateErrorHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = certificateErrorHandler_;
  }
  if (handler) handler(address, description);
}

// The pointer to member picks the slot, so both kinds of plain event share the same copy-then-call
// steps.
void FakeBrowser::DeliverEvent(browser::EventHandler FakeBrowser::*slot) {
  browser::EventHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = this->*slot;
  }
  if (handler) handler(0, 0);
}

// Returns a copy, so callers can walk the list while other threads add to it. The filters below
// build on this and must not take the lock themselves.
std::vector<FakeBrowser::Operation> FakeBrowser::Operations() const {
  std::lock_guard lock(mutex_);
  return operations_;
}

std::vector<std::string> FakeBrowser::Navigations() const {
  std::vector<std::string> addresses;
  for (const Operation& operation : Operations()) {
    if (operation.kind == OperationKind::kNavigate) addresses.push_back(operation.target);
  }
  return addresses;
}

std::vector<FakeBrowser::Click> FakeBrowser::Clicks() const {
  std::vector<Click> clicks;
  for (const Operation& operation : Operations()) {
    if (operation.kind == OperationKind::kClick) {
      clicks.push_back({operation.target, operation.index});
    }
  }
  return clicks;
}

// Repeated clicks are kept: clicking index 2 twice gives 2, 2.
std::vector<int> FakeBrowser::ClickedIndexes(const std::string& selector) const {
  std::vector<int> indexes;
  for (const Click& click : Clicks()) {
    if (click.selector == selector) indexes.push_back(click.index);
  }
  return indexes;
}

void FakeBrowser::Navigate(const std::string& address) {
  std::vector<NavigateReaction> matching;
  bool route = false;
  {
    std::unique_lock lock(mutex_);
    operations_.push_back({OperationKind::kNavigate, address});
    if (commitDelay_.count() > 0) {
      committing_ = true;
      oldPageReads_ = 0;
      oldPageRead_.wait_for(lock, commitDelay_,
                            [this] { return oldPageReads_ >= kOldPageReadsBeforeCommit; });
      committing_ = false;
    }
    currentAddress_ = address;
    route = routes_;
    if (!route) {
      page_.clear();
      identity_ = {identity_.document + 1, 0};
    }
    for (const auto& [fragment, reaction] : reactions_) {
      if (address.find(fragment) != std::string::npos) matching.push_back(reaction);
    }
  }
  for (const NavigateReaction& reaction : matching) reaction(*this, address);
  if (!route) DeliverPageLoaded();
}

std::string FakeBrowser::ElementText(const std::string& selector, int index) {
  std::string text;
  std::function<void(FakeBrowser&, int)> action;
  int reads = 0;
  {
    std::lock_guard lock(mutex_);
    NoteRead();
    Element* element = FindElement(selector, index);
    if (!element) return {};
    if (!element->nextTexts.empty()) {
      element->text = std::move(element->nextTexts.front());
      element->nextTexts.pop_front();
      ++identity_.changes;
    }
    text = element->text;
    action = element->onTextRead;
    reads = ++element->textReads;
  }
  if (action) action(*this, reads);
  return text;
}

std::string FakeBrowser::ElementAttribute(const std::string& selector, const std::string& attribute,
                                          int index) {
  // A missing element and a missing attribute look the same to the caller: both give an empty
  // string.
  std::lock_guard lock(mutex_);
  NoteRead();
  Element* element = FindElement(selector, index);
  if (!element) return {};
  auto found = element->attributes.find(attribute);
  return found == element->attributes.end() ? std::string() : found->second;
}

void FakeBrowser::ClickElement(const std::string& selector, int index) {
  std::function<void(FakeBrowser&)> action;
  {
    std::lock_guard lock(mutex_);
    // Recorded even when the element does not exist, so a test can see clicks that hit nothing.
    // The page address is stored now because the click action may navigate away.
    operations_.push_back(
        {OperationKind::kClick, selector, index, 0, false, false, currentAddress_});
    if (Element* element = FindElement(selector, index)) action = element->onClick;
  }
  if (action) action(*this);
}

// Includes the empty elements that the setters added to reach a higher index.
int FakeBrowser::CountElements(const std::string& selector) {
  std::lock_guard lock(mutex_);
  NoteRead();
  auto found = page_.find(selector);
  return found == page_.end() ? 0 : static_cast<int>(found->second.size());
}

browser::VideoState FakeBrowser::VideoNear(const std::string& selector, int index) {
  std::lock_guard lock(mutex_);
  NoteRead();
  Element* element = FindElement(selector, index);
  if (!element) return {};
  browser::VideoState& video = element->video;
  // The caller gets the state from before the step: at position 10 with a step of 5, this read
  // gives 10 and the next 15. A paused or ended video stands still, and the test itself has to
  // mark it as ended.
  const browser::VideoState seen = video;
  if (video.present && !video.paused && !video.ended) video.position += element->videoStep;
  return seen;
}

std::string FakeBrowser::CurrentAddress() {
  std::lock_guard lock(mutex_);
  return currentAddress_;
}

browser::PageIdentity FakeBrowser::Identity() {
  std::lock_guard lock(mutex_);
  return identity_;
}

void FakeBrowser::SetZoomFactor(double factor) {
  std::lock_guard lock(mutex_);
  // The values fill the fields by position, so the empty target and index 0 are needed to reach
  // the factor.
  operations_.push_back({OperationKind::kZoom, {}, 0, factor});
}

void FakeBrowser::WatchVideos(bool enable, bool mute) {
  std::lock_guard lock(mutex_);
  operations_.push_back({OperationKind::kWatchVideos, {}, 0, 0, enable, mute});
}

void FakeBrowser::SetAddressHandler(browser::AddressHandler handler) {
  std::lock_guard lock(mutex_);
  addressHandler_ = std::move(handler);
}

void FakeBrowser::SetResponseHandler(browser::ResponseHandler handler) {
  std::lock_guard lock(mutex_);
  responseHandler_ = std::move(handler);
}

void FakeBrowser::SetCertificateErrorHandler(browser::CertificateErrorHandler handler) {
  std::lock_guard lock(mutex_);
  certificateErrorHandler_ = std::move(handler);
}

// The browser number is ignored: the fake has one slot for each event, whichever number is given.
void FakeBrowser::SetPageLoadedHandler(int, browser::EventHandler handler) {
  SetEventHandler(&FakeBrowser::pageLoadedHandler_, std::move(handler));
}

void FakeBrowser::SetVideoPlayOrPauseHandler(int, browser::EventHandler handler) {
  SetEventHandler(&FakeBrowser::videoPlayOrPauseHandler_, std::move(handler));
}

// The last handler set wins, and setting an empty one turns the event off, as delivery checks for
// it.
void FakeBrowser::SetEventHandler(browser::EventHandler FakeBrowser::*slot,
                                  browser::EventHandler handler) {
  std::lock_guard lock(mutex_);
  this->*slot = std::move(handler);
}

}  // namespace autostudy::test
