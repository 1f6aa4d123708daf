#pragma once

// Deployment of the browser kit: the program carries "WebView2Plus.dll" as bytes, writes it to
// disk at start-up unless an identical copy is there, and loads it. Paths are GBK texts with "/".

#include <string>
#include <string_view>

namespace autostudy {

struct AppContext;

// The kit file's bytes, embedded into the program at build time.
std::string_view EmbeddedKit();

// Once per process: releases the embedded kit into directory (which gains its trailing "/") and
// calls the kit's "webview2_startinit" with it. Does nothing once the kit is deployed.
void DeployKit(AppContext& context, std::string& directory);

// Puts bytes in place as name: a copy next to the program wins and is brought up to date;
// otherwise into directory (a trailing "/" is appended to it), loaded from there, or next to
// the program when it cannot be loaded from there. The file is loaded; releasedPath names it.
// Always true.
bool ReleaseEmbeddedFile(AppContext& context, std::string_view bytes, const std::string& name,
                         std::string& directory, std::string& releasedPath, bool hidden);

}  // namespace autostudy
