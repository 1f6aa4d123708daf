#pragma once

// The file system as program texts see it: paths are GBK texts with "/", and cross into the
// system's UTF-8 names here, at every system call.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A GBK path as the file system's name, and back.
std::string NativePath(std::string_view path);
std::string ProgramPath(std::string_view nativePath);

// The command line's arguments after the program name, as program texts.
std::vector<std::string> ProgramArguments(int argc, char** argv);

bool IsFile(std::string_view path);
bool IsDirectory(std::string_view path);

// The directory of the running executable as GBK text, without a trailing "/"; empty if it
// cannot be read.
std::string ProgramDirectory();

enum class Loader { kUsual, kNative };

// Loads the library at path, with its symbols available to later loads; nullptr on failure.
void* LoadDll(std::string_view path, Loader loader);

}  // namespace platform
