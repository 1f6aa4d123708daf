#pragma once

// Deployment of the browser kit: the program carries "WebView2Plus.dll" as bytes, writes it to
// disk at start-up unless an identical copy is there, and loads it. Paths are GBK texts with "/".

#include <string>
#include <string_view>

namespace autostudy {

struct AppContext;
class Clock;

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

// The file's bytes; empty when it cannot be opened. Pending window events run between pieces.
std::string ReadWholeFile(const std::string& path, Clock& clock);

// Replaces the file at path by bytes (with createDirectory, its directory is created first);
// true when the file could be created. The new content takes the old file's place at once, so
// that a process still using the old file keeps it intact.
bool WriteWholeFile(const std::string& path, std::string_view bytes, bool createDirectory,
                    Clock& clock);

// The directory part of path: its last component is cut when it looks like a file name (it holds
// the path's last "."), as are trailing "/"; with addSeparator a "/" is appended. "\" counts
// as "/".
std::string DirectoryPartOf(const std::string& path, bool addSeparator);

// Creates every missing directory along path; true when the whole path exists afterwards.
bool EnsureDirectory(const std::string& path);

enum class Loader { kUsual, kNative };

// Loads the library at path, with its symbols available to later loads; nullptr on failure.
void* LoadDll(const std::string& path, Loader loader);

}  // namespace autostudy
