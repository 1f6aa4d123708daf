#pragma once

// The updater's work: ask the update service for the product's section, show the release
// notes, download the new main program beside the old one with a progress bar, and tell the
// user how it went.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"
#include "updateprotocol/transfer_failure_text.h"
#include "updater/updater_view.h"

namespace updater {

struct UpdaterContext {
  UpdaterContext(autostudy::Settings settings, std::string programDirectory, UpdaterView& view);

  const autostudy::Settings settings;
  // Where the new program is saved, without a trailing "/" (GBK): the directory of update.exe,
  // which is the main program's, or the user's data folder when that one cannot be written.
  const std::string programDirectory;
  // The service's base address, "klb/" and "updatebytervane", without a trailing slash.
  const std::string updateServiceAddress;
  UpdaterView& view;
  // The first command-line argument; set by StartUpdate.
  std::string productTitle;
  // The second one, the version of the main program that asked for the update; empty when it
  // was started with the title alone.
  std::string runningVersion;
};

// The window has been created. Without an argument (GBK texts, the program path left out) it
// tells the user and ends the program; otherwise it shows the first texts and starts RunUpdate
// on a thread of its own.
void StartUpdate(UpdaterContext& context, const std::vector<std::string>& arguments);

// The worker's body, from the service request to the final message.
void RunUpdate(UpdaterContext& context);

// The service's answer as GBK text; empty when the request failed.
std::string FetchUpdateInfo(const UpdaterContext& context);

// Downloads address into path (GBK) on a thread of its own and waits for it; progressView, when
// showProgress is set, follows the transfer on its progress bar. Empty when the file is
// complete, else why it is not.
std::optional<updateclient::FailureText> DownloadWithProgress(std::string_view address,
                                                              std::string_view path,
                                                              UpdaterView* progressView,
                                                              bool showProgress);

// The progress bar's position (0 to 1000) for progress bytes of total; 0 while total is 0.
int ProgressPosition(uint64_t progress, uint64_t total);

// False for a version that would lead out of the program directory as part of a file name, or
// that holds control bytes (below 0x20, or 0x7F).
bool IsUsableVersionText(std::string_view version);

// True when the new program at path (GBK) is the release the service offered: signed by the
// publisher for this product as the main program ("program"), in exactly that version.
bool IsOfferedRelease(const UpdaterContext& context, const std::string& path,
                      std::string_view version);

}  // namespace updater
