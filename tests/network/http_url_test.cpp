#include "network/platform/http_url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "network/platform/curl_library.h"

namespace KRBASE::network::platform {
namespace {

// In one text what a URL came to, so that a table can say it.
std::string Shown(const std::optional<HttpUrl>& url) {
  return url.has_value() ? UrlOrigin(*url) + " " + url->target : "refused";
}

TEST(CrackUrl, Table) {
  const struct {
    std::string url;
    const char* expected;
  } kCases[] = {
      {"http://a.example", "http://a.example:80 /"},
      {"HTTPS://a.example:8443/p?q=1#ref", "https://a.example:8443 /p?q=1"},
      {"http://user:secret@a.example/", "http://a.example:80 /"},
      {"http://a.example:/x", "http://a.example:80 /x"},
      {"https://a.example:0/x", "https://a.example:443 /x"},
      {"http:\\\\a.example\\x\\y?z\\", "http://a.example:80 /x/y?z\\"},
      {"http://a.example/a b/\xC3\xA9?c\nd", "http://a.example:80 /a%20b/%C3%A9?c%0Ad"},
      {"http://127.1/", "http://127.0.0.1:80 /"},
      {"http://0x7f.0.0.1:65535/", "http://127.0.0.1:65535 /"},
      {"http://[0:0::0:1]:81/", "http://[::1]:81 /"},
      {"http://a.example:65536/", "refused"},
      {"http://a.example:8o/", "refused"},
      {"file:///etc/passwd", "refused"},
      {"a.example:80/path", "refused"},
      {"", "refused"},
  };
  for (const auto& row : kCases) {
    EXPECT_EQ(Shown(CrackUrl(row.url, 260, 1300)), row.expected) << row.url;
  }
}

TEST(CrackUrl, CountsCharactersAgainstItsBounds) {
  EXPECT_TRUE(CrackUrl("http://abc/", 4, 3).has_value());
  EXPECT_FALSE(CrackUrl("http://abcd/", 4, 3).has_value());
  EXPECT_FALSE(CrackUrl("http://abc/?q", 4, 3).has_value());
  // Two bytes of UTF-8 are one character, four are the two halves of one beyond 16 bits.
  EXPECT_TRUE(CrackUrl("http://abc/\xC3\xA9.", 4, 4).has_value());
  EXPECT_FALSE(CrackUrl("http://abc/\xF0\x9F\x98\x80.", 4, 4).has_value());
}

TEST(ResolveLocation, Table) {
  ASSERT_TRUE(LoadCurl());
  const HttpUrl base = *CrackUrl("https://a.example:8443/dir/page?q=1", 260, 1300);
  const struct {
    std::string location;
    std::string expected;
  } kCases[] = {
      {"next", "https://a.example:8443 /dir/next"},
      {"/root?x", "https://a.example:8443 /root?x"},
      {"?other", "https://a.example:8443 /dir/page?other"},
      {"//b.example/p", "https://b.example:443 /p"},
      {"http://c.example", "http://c.example:80 /"},
      {"https://c.example/a b#ref", "https://c.example:443 /a%20b"},
      {"https://[::1]:81/", "https://[::1]:81 /"},
      {"/" + std::string(2000, 'p'), "https://a.example:8443 /" + std::string(2000, 'p')},
      {"file:///etc/passwd", "refused"},
      {"https://a.example:99999/", "refused"},
  };
  for (const auto& row : kCases) {
    EXPECT_EQ(Shown(ResolveLocation(base, row.location)), row.expected) << row.location;
  }
}

}  // namespace
}  // namespace KRBASE::network::platform
