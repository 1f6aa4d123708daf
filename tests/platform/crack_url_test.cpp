// Splitting download addresses into their parts.

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"
#include "platform/download_transfer.h"

namespace platform {
namespace {

// A row that names only url and ok leaves scheme and port 0 and the three texts null, so those
// fields mean something only where ok is true.
struct CrackCase {
  const char* url;
  bool ok;
  int scheme;
  const char* host;
  int port;
  const char* path;
  const char* extra;
};

class CrackUrlTest : public testing::TestWithParam<CrackCase> {};

TEST_P(CrackUrlTest, SplitsTheAddress) {
  const CrackCase& c = GetParam();
  const std::optional<CrackedUrl> cracked = CrackUrl(GbkToUtf16(c.url));
  ASSERT_EQ(cracked.has_value(), c.ok);
  // A rejected address has no parts to compare: cracked is empty, and host, path and extra of such
  // a row are null pointers.
  if (!c.ok) return;
  EXPECT_EQ(cracked->scheme, c.scheme);
  EXPECT_EQ(Utf16ToGbk(cracked->host), c.host);
  EXPECT_EQ(cracked->port, c.port);
  EXPECT_EQ(Utf16ToGbk(cracked->path), c.path);
  EXPECT_EQ(Utf16ToGbk(cracked->extra), c.extra);
}

// Without a port the scheme supplies it, 80 or 443; user:pw@ is left out of host; extra keeps the
// query and the fragment together. Port 99999 is above 65535, so that address is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, CrackUrlTest,
    testing::Values(
        CrackCase{"http://example.test", true, kUrlSchemeHttp, "example.test", 80, "/", ""},
        CrackCase{"https://a.test:8443/d/u.exe?v=1&w=2#top", true, kUrlSchemeHttps, "a.test", 8443,
                  "/d/u.exe", "?v=1&w=2#top"},
        CrackCase{"https://user:pw@a.test/x", true, kUrlSchemeHttps, "a.test", 443, "/x", ""},
        CrackCase{"ftp://a.test/x", false}, CrackCase{"a.test/x", false}, CrackCase{"", false},
        CrackCase{"http://a.test:99999/", false}));

}  // namespace
}  // namespace platform
