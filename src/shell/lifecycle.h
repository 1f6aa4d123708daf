#pragma once

// The main program's process-wide lifecycle: the context created before the window, its release
// on an orderly exit, and the immediate end when the window goes away.

#include <memory>
#include <string>

#include "appcore/clock.h"
#include "settings/settings.h"

namespace autostudy {

struct AppContext;

// Creates the process-wide context (placeholders for the kit's objects, empty options, state and
// flags, code page 936) and registers ReleaseGlobals to run at an orderly exit. The context is
// never destroyed while the process runs. Called once per process.
AppContext& InitializeGlobals(Settings settings, std::string programDirectory,
                              std::shared_ptr<Clock> clock);

// Runs at an orderly exit (std::exit, e.g. when start-up cannot go on): stops mirroring the window
// model, drops the kit's objects and empties the captured and released data. The context itself
// stays, since detached threads may still hold it.
void ReleaseGlobals();
void ReleaseGlobals(AppContext& context);

// Empties all eight StudyState texts.
void ClearStudyState(AppContext& context);

// Ends the process at once with exit code 0, without exit handlers or stopping other threads.
[[noreturn]] void TerminateSelf();

// The main window is going away: the process ends here.
[[noreturn]] void OnMainWindowDestroying();

}  // namespace autostudy
