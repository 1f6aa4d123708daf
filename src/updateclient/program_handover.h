#pragma once

// The updater saves a new version beside the program, or in the user's data folder where the
// program folder is read-only (a system-wide install). A start of the program hands over to the
// newest one saved when the update service still offers it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

namespace updateclient {

// Set in the environment of a program that was handed over to, naming the program that did it
// (the running program's file); such a start never hands over again.
inline constexpr char kHandedOverByVariable[] = "AUTOSTUDY_HANDED_OVER_BY";

// The file of the running program, as the system names it.
inline constexpr char kRunningProgram[] = "/proc/self/exe";

struct SavedRelease {
  std::string path;     // GBK
  std::string version;  // GBK, as its signature names it
};

// The newest file in directories (GBK paths) that is signed by the publisher as this product's
// main program in a version newer than runningVersion, and is not the file runningProgram (GBK)
// itself, however it is named; nullopt when there is none.
std::optional<SavedRelease> NewerSavedRelease(const autostudy::Settings& settings,
                                              const std::vector<std::string>& directories,
                                              std::string_view productTitle,
                                              std::string_view runningVersion,
                                              const std::string& runningProgram);

// True when this process was started by a hand-over.
bool WasHandedOver();

// Starts the saved program with no arguments and the hand-over mark; false when it could not be
// started.
bool HandOverTo(const SavedRelease& release);

}  // namespace updateclient
