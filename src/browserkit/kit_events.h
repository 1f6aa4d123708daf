#pragma once

// The kit's event object: one page-loaded and one video play-or-pause handler per browser number.

#include <map>
#include <mutex>

#include "kitapi/kit_interface.h"

namespace browserkit {

class KitEventHandlers final : public browser::KitEvents {
 public:
  void SetPageLoadedHandler(int browserNumber, browser::EventHandler handler) override;
  void SetVideoPlayOrPauseHandler(int browserNumber, browser::EventHandler handler) override;

  // Call the handler registered at the moment of the call, outside the lock, so that a handler
  // may register again or call the browser.
  void PageLoaded(int browserNumber);
  void VideoPlayedOrPaused(int browserNumber);

 private:
  void Call(std::map<int, browser::EventHandler>& handlers, int browserNumber);

  std::mutex lock_;
  std::map<int, browser::EventHandler> pageLoaded_;
  std::map<int, browser::EventHandler> videoPlayedOrPaused_;
};

class KitObjectImpl final : public browser::KitObject {};

}  // namespace browserkit
