#include "browser/kit_deployment.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "browser/kit_binding.h"
#include "platform/codepage.h"
#include "shell/app_context.h"
#include "weblib/text.h"

namespace autostudy {
namespace {

constexpr char kKitFileName[] = "WebView2Plus.dll";
constexpr size_t kReadPiece = 1 << 20;
constexpr int kMaxWrites = 12;

std::string NativePath(const std::string& path) {
  return platform::GbkToUtf8(path);
}

bool IsFile(const std::string& path) {
  struct stat status {};
  return stat(NativePath(path).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat status {};
  return stat(NativePath(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string Md5Digest(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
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

// Writes bytes to the open file in at most kMaxWrites writes; the count written.
size_t WritePieces(int file, std::string_view bytes, Clock& clock) {
  size_t written = 0;
  for (int write_count = 0; write_count < kMaxWrites && written < bytes.size(); ++write_count) {
    if (write_count > 0) clock.PumpPendingInput();
    const ssize_t count = write(file, bytes.data() + written, bytes.size() - written);
    if (count <= 0) break;
    written += static_cast<size_t>(count);
  }
  return written;
}

}  // namespace

void DeployKit(AppContext& context, std::string& directory) {
  if (context.kitDeployed) return;
  std::string releasedPath;
  ReleaseEmbeddedFile(context, EmbeddedKit(), kKitFileName, directory, releasedPath, false);
  CallKitStartInit(directory.c_str());
  context.kitDeployed = true;
}

bool ReleaseEmbeddedFile(AppContext& context, std::string_view bytes, const std::string& name,
                         std::string& directory, std::string& releasedPath, bool hidden) {
  if (WasReleased(context, name)) return true;
  Clock& clock = *context.clock;

  const std::string besideProgram = context.programDirectory + "/" + name;
  if (IsFile(besideProgram)) {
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
  if (!directory.ends_with('/')) directory += '/';
  if (!IsDirectory(directory)) EnsureDirectory(directory);
  std::string path = directory + name;
  if (!IsFile(path) || !HoldsBytes(path, bytes, clock)) {
    WriteWholeFile(path, bytes, true, clock);
  }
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

std::string ReadWholeFile(const std::string& path, Clock& clock) {
  const int file = open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return {};
  struct stat status {};
  fstat(file, &status);
  const auto size = static_cast<size_t>(status.st_size);
  std::string bytes;
  std::string piece(kReadPiece, '\0');
  while (bytes.size() < size) {
    const ssize_t count = read(file, piece.data(), piece.size());
    if (count <= 0) break;
    bytes.append(piece.data(), static_cast<size_t>(count));
    clock.PumpPendingInput();
  }
  close(file);
  return bytes;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, bool createDirectory,
                    Clock& clock) {
  if (createDirectory) {
    const std::string directory = DirectoryPartOf(path, false);
    if (!IsDirectory(directory)) EnsureDirectory(directory);
  }
  // The bytes go into a new file that then takes the old one's name: a running program that has
  // the old file loaded keeps it intact, and a failed write leaves the old file in place.
  const std::string target = NativePath(path);
  std::string temporary = target + ".XXXXXX";
  const int file = mkstemp(temporary.data());
  if (file < 0) return false;
  fchmod(file, 0644);
  size_t written = WritePieces(file, bytes, clock);
  close(file);
  if (written == 0) {
    std::ofstream plain(temporary, std::ios::binary | std::ios::trunc);
    plain.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    plain.close();
    if (plain) written = bytes.size();
  }
  if (written != bytes.size() || std::rename(temporary.c_str(), target.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::string DirectoryPartOf(const std::string& path, bool addSeparator) {
  std::string directory = weblib::ReplaceAll(path, "\\", "/");
  const int64_t lastSlash = weblib::FindLastText(directory, "/");
  const int64_t lastDot = weblib::FindLastText(directory, ".");
  if (lastDot == -1 || lastSlash < lastDot) {
    directory.resize(lastSlash == -1 ? 0 : static_cast<size_t>(lastSlash - 1));
  }
  while (directory.ends_with('/')) directory.pop_back();
  if (addSeparator) directory += '/';
  return directory;
}

bool EnsureDirectory(const std::string& path) {
  std::string directory = weblib::ReplaceAll(path, "\\", "/");
  if (!directory.ends_with('/')) directory += '/';
  std::error_code error;
  std::filesystem::create_directories(NativePath(directory), error);
  return IsDirectory(directory);
}

void* LoadDll(const std::string& path, Loader loader) {
  // The native choice resolves symbols lazily, as the bare loader entry point does.
  const int flags = loader == Loader::kUsual ? RTLD_NOW | RTLD_GLOBAL : RTLD_LAZY | RTLD_GLOBAL;
  return dlopen(NativePath(path).c_str(), flags);
}

}  // namespace autostudy
