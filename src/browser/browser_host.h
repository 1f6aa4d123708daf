#pragma once

// The browser inside the main window: initialising the kit, opening the browser into its host
// frame, and the handlers the program gives the kit.

#include <string>

#include "kitapi/kit_interface.h"

namespace autostudy {

struct AppContext;

// Calls the kit's init export with value, the option bytes (null and 0 when empty) and folder,
// which becomes the program's directory when it is empty; the kit fills in KitObject and
// KitEvents. Makes sure the kit is deployed first.
void InitializeKit(AppContext& context, const std::string& optionBytes, int value,
                   std::string& folder);

// Opens a browser into hostWindow at startAddress. True when the kit returned one; with store
// set, target then designates it. On failure target keeps what it had (the placeholder).
bool OpenBrowser(AppContext& context, browser::KitRef<browser::Browser>& target, bool store,
                 void* hostWindow, const std::string& startAddress,
                 const browser::BrowserOpenOptions& options);

// Registers, in this order: page loaded and video play-or-pause with KitEvents, reported
// address, intercepted response and refused certificate with Browser. Registering again replaces
// the earlier handlers.
void RegisterBrowserHandlers(AppContext& context);

// After every page load: zoom 0.9, videos muted and watched, and a log line.
void OnPageLoaded(AppContext& context);
// When a video starts or pauses: presses the player's button if it offers "Play".
void OnVideoPlayOrPause(AppContext& context);
// Logs the address the kit reports.
int OnAddressReported(AppContext& context, const std::string& address);
// Logs that the kit refused a page whose certificate no trusted authority vouches for.
void OnCertificateRefused(AppContext& context, const std::string& address,
                          const std::string& description);

}  // namespace autostudy
