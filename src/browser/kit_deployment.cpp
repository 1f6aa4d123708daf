/*
 * Puts the embedded kit library on disk, loads it and starts it. DeployKit releases the file first
 * and calls the start export second, because that export is bound by bare library name and relies
 * on the copy loaded or placed here. ReleaseEmbeddedFile rewrites a file only when its digest
 * differs from the embedded bytes, and records each released name in a set shared through the
 * context under its own lock.
 */
#include "browser/kit_deployment.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include "appcore/app_context.h"
#include "appcore/file_io.h"
#include "browser/kit_binding.h"
#include "platform/files.h"

namespace autostudy {
namespace {

// Has to equal the name the binding code opens, or the lookup there would miss the copy released
// here.
constexpr char kKitFileName[] = "WebView2Plus.dll";

using platform::IsDirectory;
using platform::IsFile;
using platform::LoadDll;
using platform::Loader;
using platform::NativePath;

std::string Md5Digest(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The result is the raw 16-byte digest, not hex text, and an empty string when the computation
  // fails.
  if (!EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr)) return {};
  return std::string(reinterpret_cast<const char*>(digest), length);
}

bool HoldsBytes(const std::string& path, std::string_view bytes, Clock& clock) {
  return Md5Digest(ReadWholeFile(path, clock)) == Md5Digest(bytes);
}

// Of the file attributes only read-only has a meaning here: a hidden file is made read-only,
// any other file writable by its owner.
void SetFileAttributesFor(const std::string& path, bool hidden) {
  const std::string native = NativePath(path);
  struct stat status {};
  if (stat(native.c_str(), &status) != 0) return;
  const mode_t writable = S_IWUSR | S_IWGRP | S_IWOTH;
  // For example, a hidden file with mode 0644 becomes 0444, and a file with mode 0444 that is not
  // hidden becomes 0644.
  chmod(native.c_str(), hidden ? (status.st_mode & ~writable) : (status.st_mode | S_IWUSR));
}

void MarkReleased(AppContext& context, const std::string& name) {
  std::lock_guard lock(context.releasedFilesLock);
  context.releasedFiles.insert(name);
}

bool WasReleased(AppContext& context, const std::string& name) {
  std::lock_guard lock(context.releasedFilesLock);
  return context.releasedFiles.count(name) != 0;
}

}  // namespace

void DeployKit(AppContext& context, std::string& directory) {
  if (context.kitDeployed) return;
  std::string releasedPath;
  ReleaseEmbeddedFile(context, EmbeddedKit(), kKitFileName, directory, releasedPath, false);
  CallKitStartInit(directory.c_str());
  // Set last, once the file is released and the start export has returned.
  context.kitDeployed = true;
}

bool ReleaseEmbeddedFile(AppContext& context, std::string_view bytes, const std::string& name,
                         std::string& directory, std::string& releasedPath, bool hidden) {
  // A repeated release ends here, leaving directory and releasedPath as the caller passed them.
  if (WasReleased(context, name)) return true;
  Clock& clock = *context.clock;

  const std::string besideProgram = context.programDirectory + "/" + name;
  if (IsFile(besideProgram)) {
    // An identical copy is not rewritten. In this branch directory is neither used nor changed.
    if (!HoldsBytes(besideProgram, bytes, clock)) {
      WriteWholeFile(besideProgram, bytes, true, clock);
    }
    SetFileAttributesFor(besideProgram, hidden);
    MarkReleased(context, name);
    LoadDll(besideProgram, Loader::kUsual);
    releasedPath = besideProgram;
    return true;
  }

  // No caller passes an empty directory; should one, the file goes next to the program rather
  // than into the file system's root.
  if (directory.empty()) directory = context.programDirectory;
  // The caller's string is changed too: "/tmp/kit" becomes "/tmp/kit/", and the file path
  // "/tmp/kit/WebView2Plus.dll".
  if (!directory.ends_with('/')) directory += '/';
  if (!IsDirectory(directory)) EnsureDirectory(directory);
  std::string path = directory + name;
  if (!IsFile(path) || !HoldsBytes(path, bytes, clock)) {
    WriteWholeFile(path, bytes, true, clock);
  }
  // The native loader is tried only after the usual one fails. If both fail, the copy already
  // written to directory stays there and a second one is written beside the program.
  if (!LoadDll(path, Loader::kUsual) && !LoadDll(path, Loader::kNative)) {
    // The binding by name then finds the copy next to the program.
    path = besideProgram;
    WriteWholeFile(path, bytes, true, clock);
  }
  MarkReleased(context, name);
  releasedPath = path;
  SetFileAttributesFor(path, hidden);
  return true;
}

}  // namespace autostudy
