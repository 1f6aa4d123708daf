/*
 * Stores handlers by browser number and calls them when events are raised. One mutex guards both
 * maps, since registration and events may come from different threads.
 */
#include "kit_events.h"

namespace browserkit {

void KitEventHandlers::SetPageLoadedHandler(int browserNumber, browser::EventHandler handler) {
  std::lock_guard lock(lock_);
  // An empty handler is accepted and silences the event, because Call tests it before use.
  pageLoaded_[browserNumber] = std::move(handler);
}

void KitEventHandlers::SetVideoPlayOrPauseHandler(int browserNumber,
                                                  browser::EventHandler handler) {
  std::lock_guard lock(lock_);
  videoPlayedOrPaused_[browserNumber] = std::move(handler);
}

void KitEventHandlers::PageLoaded(int browserNumber) {
  Call(pageLoaded_, browserNumber);
}

void KitEventHandlers::VideoPlayedOrPaused(int browserNumber) {
  Call(videoPlayedOrPaused_, browserNumber);
}

void KitEventHandlers::Call(std::map<int, browser::EventHandler>& handlers, int browserNumber) {
  browser::EventHandler handler;
  {
    std::lock_guard lock(lock_);
    auto found = handlers.find(browserNumber);
    // The copy stays valid even if another registration replaces the stored handler during the
    // call.
    if (found != handlers.end()) handler = found->second;
  }
  if (handler) handler(0, 0);
}

}  // namespace browserkit
