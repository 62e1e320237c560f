// The allow-list test of download_https_file, on parsed addresses, and the configuration it uses.
#include <string>
#include <string_view>
#include <variant>

#include <gtest/gtest.h>

#include "download_host_allowlist.h"
#include "download_https_file.h"
#include "whatwg_url.h"

namespace pictorium {
namespace {

TEST(DownloadHostAllowlist, HoldsTheHostsOfTheTwoImageOrigins) {
  // Both come from config/services.json; the hosts must be in the parser's canonical form, or
  // no address could ever match them.
  const auto animated = parse_whatwg_url(ANIMATED_GIF_BASE_URL);
  const auto resources = parse_whatwg_url(GIF_RESOURCE_BASE_URL);
  ASSERT_TRUE(animated && resources);
  EXPECT_EQ(animated->host, std::optional<std::string>(DOWNLOAD_HOST_ALLOWLIST[0]));
  EXPECT_EQ(resources->host, std::optional<std::string>(DOWNLOAD_HOST_ALLOWLIST[1]));
  EXPECT_EQ(animated->href(), std::string(ANIMATED_GIF_BASE_URL) + "/");
  EXPECT_EQ(DOWNLOAD_HOST_ALLOWLIST[0], "fonts.gstatic.com");
}

struct Case {
  std::string url;
  const char* want;  // "ok", "unsupported_url" or "invalid_url"
  const char* why;
};

TEST(IsSupportedRemoteUrl, AcceptsOnlyHttpsOnAnAllowedHost) {
  const std::string a(DOWNLOAD_HOST_ALLOWLIST[0]);
  const std::string b(DOWNLOAD_HOST_ALLOWLIST[1]);
  const Case cases[] = {
      {"https://" + a + "/s/e/notoemoji/latest/1f600/512.gif", "ok", "the animated-emoji host"},
      {"https://" + b + "/images/emoji/noto/1f44d.png?imageMogr2/format/gif", "ok", "the GIF-resource host"},
      {"HTTPS://FONTS.GSTATIC.COM/x.gif", "ok", "scheme and host in capitals"},
      {"https://" + a + ":443/x", "ok", "the default port"},
      {"https://" + a + ":8443/x", "ok", "another port is not part of the test"},
      {"https://user:pass@" + a + "/x", "ok", "userinfo is not looked at"},
      {"https://fonts%2Egstatic%2Ecom/x", "ok", "a percent-encoded host is decoded first"},
      {"https://ｆｏｎｔｓ.gstatic.com/x", "ok", "full-width letters map to the host"},
      {"http://" + a + "/x", "unsupported_url", "http"},
      {"wss://" + a + "/x", "unsupported_url", "another special scheme"},
      {"ftp://" + a + "/x", "unsupported_url", "ftp"},
      {"https://" + a + "./x", "unsupported_url", "trailing dot"},
      {"https://evil." + a + "/x", "unsupported_url", "a subdomain"},
      {"https://" + a + ".evil.example/x", "unsupported_url", "the allowed host as a prefix"},
      {"https://" + a + "@evil.example/x", "unsupported_url", "the allowed host as userinfo"},
      {"https://evil.example\\@" + a + "/x", "unsupported_url", "a backslash ends the authority"},
      {"https://gstatic.com/x", "unsupported_url", "the parent domain"},
      {"https://142.250.185.67/x", "unsupported_url", "an IP address"},
      {"https://[::1]/x", "unsupported_url", "an IPv6 address"},
      {"mailto:" + a, "unsupported_url", "no host at all"},
      {"file://" + a + "/x", "unsupported_url", "file URL naming the host"},
      {"", "invalid_url", "empty"},
      {"/s/e/x.gif", "invalid_url", "a relative path"},
      {"plain words", "invalid_url", "words"},
      {"https://" + a + ":99999/x", "invalid_url", "port out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const auto url = parse_whatwg_url(c.url);
    const std::string got = !url ? "invalid_url" : is_supported_remote_url(*url) ? "ok" : "unsupported_url";
    EXPECT_EQ(got, c.want);
  }
}

// The answer given before download_https_file returned, or "none".
std::string refusal(std::string_view url) {
  std::string answered = "none";
  download_https_file(url, "x.gif", [&answered](Result<std::string> result) {
    answered = std::holds_alternative<CommandError>(result) ? std::get<CommandError>(result).text : "a path";
  });
  return answered;
}

TEST(DownloadHttpsFile, RefusesBeforeAnyNetworkTraffic) {
  // No resolve override and no reachable server: an answer other than these codes, or one that
  // comes later, would mean a request was attempted.
  EXPECT_EQ(refusal("http://fonts.gstatic.com/x"), "unsupported_url");
  EXPECT_EQ(refusal("https://evil.example/x"), "unsupported_url");
  EXPECT_EQ(refusal(""), "invalid_url");
}

}  // namespace
}  // namespace pictorium
