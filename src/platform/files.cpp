/*
 * Path checks and library loading convert their GBK path through NativePath just before the system
 * call, while the executable's own path comes back through ProgramPath.
 */
#include "platform/files.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "platform/codepage.h"

namespace platform {

std::string NativePath(std::string_view path) {
  return GbkToUtf8(path);
}

std::string ProgramPath(std::string_view nativePath) {
  return Utf8ToGbk(nativePath);
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(Utf8ToGbk(argv[i]));
  return arguments;
}

bool IsFile(std::string_view path) {
  struct stat status {};
  // stat follows symbolic links, so a link to a regular file counts; a failed stat reads as false.
  return !path.empty() && stat(NativePath(path).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsDirectory(std::string_view path) {
  struct stat status {};
  return !path.empty() && stat(NativePath(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string ProgramDirectory() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  // For /opt/app/run this gives /opt/app.
  return ProgramPath(executable.parent_path().string());
}

// With kUsual an unresolved function fails the load here; with kNative it surfaces only at its
// first call.
void* LoadDll(std::string_view path, Loader loader) {
  // The native choice resolves symbols lazily, as the bare loader entry point does.
  const int flags = loader == Loader::kUsual ? RTLD_NOW | RTLD_GLOBAL : RTLD_LAZY | RTLD_GLOBAL;
  return dlopen(NativePath(path).c_str(), flags);
}

}  // namespace platform
