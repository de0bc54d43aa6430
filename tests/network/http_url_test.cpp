#include "network/platform/http_url.h"

#include <gtest/gtest.h>

#include <map>

namespace KRBASE::network::platform {
namespace {

// The result in one text, for a table.
std::string Shown(const std::optional<HttpUrl>& url) {
  return url.has_value() ? UrlOrigin(*url) + " " + url->target : "refused";
}

using Table = std::map<std::string, std::string>;

TEST(CrackUrl, SplitsOrRefusesEachUrl) {
  for (const auto& [url, expected] :
       Table{{"http://user:secret@a.example", "http://a.example:80 /"},
             {"HTTPS://a.example:8443/p?q=1#ref", "https://a.example:8443 /p?q=1"},
             {"http://a.example:/x", "http://a.example:80 /x"},
             {"https://a.example:0/x", "https://a.example:443 /x"},
             {"http:\\\\a.example\\x\\y?z\\", "http://a.example:80 /x/y?z\\"},
             {"http://a.example/a b/\xC3\xA9?c\nd", "http://a.example:80 /a%20b/%C3%A9?c%0Ad"},
             {"http://0x7f.1:65535/", "http://127.0.0.1:65535 /"},
             {"http://[0:0::0:1]:81/", "http://[::1]:81 /"},
             {"http://a.example:65536/", "refused"},
             {"http://a.example:8o/", "refused"},
             {"file:///etc/passwd", "refused"},
             {"", "refused"}}) {
    EXPECT_EQ(Shown(CrackUrl(url, 260, 1300)), expected) << url;
  }
}

TEST(CrackUrl, CountsCharactersAgainstItsBounds) {
  EXPECT_FALSE(CrackUrl("http://abcd/", 4, 3).has_value());
  EXPECT_FALSE(CrackUrl("http://abc/?q", 4, 3).has_value());
  // Two bytes of UTF-8 are one character, four are the two halves of one beyond 16 bits.
  EXPECT_TRUE(CrackUrl("http://abc/\xC3\xA9.", 4, 4).has_value());
  EXPECT_FALSE(CrackUrl("http://abc/\xF0\x9F\x98\x80.", 4, 4).has_value());
}

}  // namespace
}  // namespace KRBASE::network::platform
