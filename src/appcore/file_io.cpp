#include "appcore/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>

#include "appcore/clock.h"
#include "platform/files.h"
#include "weblib/text.h"

namespace autostudy {
namespace {

using platform::IsDirectory;
using platform::NativePath;

constexpr size_t kReadPiece = 1 << 20;
constexpr mode_t kPrivateFolder = 0700;
constexpr int kMaxWrites = 12;

// Writes bytes to the open file in at most kMaxWrites writes; the count written.
size_t WritePieces(int file, std::string_view bytes, Clock& clock) {
  size_t written = 0;
  // A write may take fewer bytes than asked, so each turn resumes at the offset reached. An error
  // or the twelfth turn ends the loop, and the caller learns of it from the short count.
  for (int write_count = 0; write_count < kMaxWrites && written < bytes.size(); ++write_count) {
    if (write_count > 0) clock.PumpPendingInput();
    const ssize_t count = write(file, bytes.data() + written, bytes.size() - written);
    if (count <= 0) break;
    written += static_cast<size_t>(count);
  }
  return written;
}

// The mode of path when it is a folder of the user's own that others may read or enter.
std::optional<mode_t> ModeOfOwnFolderOpenToOthers(const std::string& path) {
  struct stat status {};
  const std::string native = NativePath(weblib::ReplaceAll(path, "\\", "/"));
  if (stat(native.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
      (status.st_mode & 077) != 0) {
    return status.st_mode;
  }
  return std::nullopt;
}

}  // namespace

std::string ReadWholeFile(const std::string& path, Clock& clock) {
  const int file = open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return {};
  struct stat status {};
  fstat(file, &status);
  const auto size = static_cast<size_t>(status.st_size);
  std::string bytes;
  std::string piece(kReadPiece, '\0');
  // The size taken at opening bounds the loop: 2.5 MiB needs at least three reads, and a file that
  // shrinks meanwhile ends it early with a read of 0.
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
  // mkstemp makes the file 0600; a file that was there before keeps what its owner gave it.
  const int file = mkstemp(temporary.data());
  if (file < 0) return false;
  struct stat old {};
  if (stat(target.c_str(), &old) == 0) fchmod(file, old.st_mode & 07777);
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
  const std::string directory = weblib::ReplaceAll(path, "\\", "/");
  // Each missing folder is made by itself, from the top down, so that each gets 0700.
  size_t end = 0;
  while (!IsDirectory(directory) && end != std::string::npos) {
    end = directory.find('/', end + 1);
    const std::string part = NativePath(directory.substr(0, end));
    if (mkdir(part.c_str(), kPrivateFolder) != 0 && errno != EEXIST) return false;
  }
  return IsDirectory(directory);
}

bool EnsurePrivateDirectory(const std::string& path) {
  if (!EnsureDirectory(path)) return false;
  if (const std::optional<mode_t> mode = ModeOfOwnFolderOpenToOthers(path)) {
    // Access is only taken away: a folder its owner made read-only stays so.
    chmod(NativePath(weblib::ReplaceAll(path, "\\", "/")).c_str(), *mode & 0700);
  }
  return true;
}

bool IsOpenToOthers(const std::string& path) {
  return ModeOfOwnFolderOpenToOthers(path).has_value();
}

void MakeFilePrivate(int descriptor) {
  struct stat status {};
  // Only a plain file: a log that leads to a device or a pipe is not the program's to change.
  if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
      (status.st_mode & 077) != 0) {
    fchmod(descriptor, status.st_mode & 0700);
  }
}

}  // namespace autostudy
