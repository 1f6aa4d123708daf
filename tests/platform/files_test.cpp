// File-system names of program paths, and the library loader.

#include "platform/files.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "file_bytes.h"
#include "local_server.h"
#include "platform/codepage.h"
#include "platform/utf8_literal.h"

namespace platform {
namespace {

TEST(IsFile, NamesAFileButNoDirectory) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.File("file"), "x");
  testsupport::WriteFileBytes(dir.File(Utf8(u8"更新.exe")), "x");
  EXPECT_TRUE(IsFile(Utf8ToGbk(dir.File("file"))));
  // IsFile takes GBK program text: the plain literal is already GBK, while the file above was
  // created under its UTF-8 name, so this passes only if the path is converted on the way to the
  // file system.
  EXPECT_TRUE(IsFile(Utf8ToGbk(dir.Path()) + "/更新.exe"));
  EXPECT_FALSE(IsFile(Utf8ToGbk(dir.Path())));
  EXPECT_FALSE(IsFile(Utf8ToGbk(dir.File("missing"))));
  EXPECT_FALSE(IsFile(""));
  EXPECT_TRUE(IsDirectory(Utf8ToGbk(dir.Path())));
  EXPECT_FALSE(IsDirectory(Utf8ToGbk(dir.File("file"))));
}

TEST(ProgramDirectory, IsTheTestProgramsDirectoryAsProgramText) {
  const std::string directory = ProgramDirectory();
  ASSERT_FALSE(directory.empty());
  // The path ends without a slash, so callers add their own, as the check for the test program
  // below does.
  EXPECT_NE(directory.back(), '/');
  EXPECT_TRUE(IsDirectory(directory));
  EXPECT_TRUE(IsFile(directory + "/platform_files_test"));
}

TEST(LoadDll, LoadsLibrariesOnly) {
  // A library this test program has loaded already, found by one of its symbols.
  Dl_info info{};
  // dladdr returns 0 when it finds no object for the address; otherwise dli_fname is the path of
  // the one that holds curl_easy_init.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&curl_easy_init), &info), 0);
  const std::string library = ProgramPath(info.dli_fname);
  testsupport::TempDir root;
  testsupport::WriteFileBytes(root.File("garbage.dll"), "garbage");
  // Both loaders must agree: a null result covers a file that exists but is no library as well as
  // a file that is missing.
  for (Loader loader : {Loader::kUsual, Loader::kNative}) {
    EXPECT_NE(LoadDll(library, loader), nullptr);
    EXPECT_EQ(LoadDll(ProgramPath(root.File("garbage.dll")), loader), nullptr);
    EXPECT_EQ(LoadDll(ProgramPath(root.File("missing.dll")), loader), nullptr);
  }
}

}  // namespace
}  // namespace platform
