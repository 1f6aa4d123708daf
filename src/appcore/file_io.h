#pragma once

// Whole-file reads and writes that let the GUI thread's events run between pieces, and the
// directory helpers they use. Paths are GBK texts with "/".

#include <string>
#include <string_view>

namespace autostudy {

class Clock;

// The file's bytes; empty when it cannot be opened. Pending window events run between pieces.
std::string ReadWholeFile(const std::string& path, Clock& clock);

// Replaces the file at path by bytes (with createDirectory, its directory is created first);
// true when the file could be created. A new file is the user's alone (0600); a replaced one
// keeps the old file's permissions. The new content takes the old file's place at once, so
// that a process still using the old file keeps it intact.
bool WriteWholeFile(const std::string& path, std::string_view bytes, bool createDirectory,
                    Clock& clock);

// The directory part of path: its last component is cut when it looks like a file name (it holds
// the path's last "."), as are trailing "/"; with addSeparator a "/" is appended. "\" counts
// as "/".
std::string DirectoryPartOf(const std::string& path, bool addSeparator);

// Creates every missing directory along path, each readable by its user alone (0700) whatever
// the umask; true when the whole path exists afterwards.
bool EnsureDirectory(const std::string& path);

// EnsureDirectory, then path itself is made the user's alone: one of the user's own that an
// earlier version left open to others is closed to them. Its parents stay as they are, and so
// does a folder of another owner (one shared with the user on purpose). True when path exists.
bool EnsurePrivateDirectory(const std::string& path);

// Whether path is a folder of the user's own that others may still read or enter: one on a file
// system that keeps no owner rights (FAT, say) stays so whatever EnsurePrivateDirectory did.
bool IsOpenToOthers(const std::string& path);

// Closes the open plain file to everyone but its owner when it is the user's own and open to
// others.
void MakeFilePrivate(int descriptor);

}  // namespace autostudy
