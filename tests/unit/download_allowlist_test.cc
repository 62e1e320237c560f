// The allow-list test of download_https_file, on parsed addresses, and the configuration it uses.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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
}

// Other spellings of a configured host, derived from it so that every deployment's hosts are
// tested: in capitals, with its dots percent-encoded, with full-width letters, and the domain
// above it (empty for a host of one label).
std::string in_capitals(std::string_view host) {
  std::string out(host);
  for (char& c : out) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return out;
}
std::string with_encoded_dots(std::string_view host) {
  std::string out;
  for (char c : host) out += c == '.' ? std::string("%2E") : std::string(1, c);
  return out;
}
std::string in_full_width(std::string_view host) {
  std::string out;
  for (char c : host) {
    if (c < 'a' || c > 'z') {
      out += c;
      continue;
    }
    const char32_t wide = U'\uFF41' + (c - 'a');  // FULLWIDTH LATIN SMALL LETTER A onwards: 3 bytes
    out += static_cast<char>(0xE0 | (wide >> 12));
    out += static_cast<char>(0x80 | ((wide >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (wide & 0x3F));
  }
  return out;
}
std::string parent_domain(std::string_view host) {
  const auto dot = host.find('.');
  return dot == std::string_view::npos ? std::string() : std::string(host.substr(dot + 1));
}

struct Case {
  std::string url;
  const char* want;  // "ok", "unsupported_url" or "invalid_url"
  const char* why;
};

TEST(IsSupportedRemoteUrl, AcceptsOnlyHttpsOnAnAllowedHost) {
  const std::string a(DOWNLOAD_HOST_ALLOWLIST[0]);
  const std::string b(DOWNLOAD_HOST_ALLOWLIST[1]);
  std::vector<Case> cases = {
      {"https://" + a + "/s/e/notoemoji/latest/1f600/512.gif", "ok", "the animated-emoji host"},
      {"https://" + b + "/images/emoji/noto/1f44d.png?imageMogr2/format/gif", "ok", "the GIF-resource host"},
      {"HTTPS://" + in_capitals(a) + "/x.gif", "ok", "scheme and host in capitals"},
      {"https://" + a + ":443/x", "ok", "the default port"},
      {"https://" + a + ":8443/x", "ok", "another port is not part of the test"},
      {"https://user:pass@" + a + "/x", "ok", "userinfo is not looked at"},
      {"https://" + with_encoded_dots(b) + "/x", "ok", "a percent-encoded host is decoded first"},
      {"https://" + in_full_width(a) + "/x", "ok", "full-width letters map to the host"},
      {"http://" + a + "/x", "unsupported_url", "http"},
      {"wss://" + a + "/x", "unsupported_url", "another special scheme"},
      {"ftp://" + a + "/x", "unsupported_url", "ftp"},
      {"https://" + a + "./x", "unsupported_url", "trailing dot"},
      {"https://evil." + a + "/x", "unsupported_url", "a subdomain"},
      {"https://" + a + ".evil.example/x", "unsupported_url", "the allowed host as a prefix"},
      {"https://" + a + "@evil.example/x", "unsupported_url", "the allowed host as userinfo"},
      {"https://evil.example\\@" + a + "/x", "unsupported_url", "a backslash ends the authority"},
      {"https://142.250.185.67/x", "unsupported_url", "an IP address"},
      {"https://[::1]/x", "unsupported_url", "an IPv6 address"},
      {"mailto:" + a, "unsupported_url", "no host at all"},
      {"file://" + a + "/x", "unsupported_url", "file URL naming the host"},
      {"", "invalid_url", "empty"},
      {"/s/e/x.gif", "invalid_url", "a relative path"},
      {"plain words", "invalid_url", "words"},
      {"https://" + a + ":99999/x", "invalid_url", "port out of range"},
  };
  for (const std::string& host : {a, b}) {
    const std::string parent = parent_domain(host);
    if (!parent.empty() && parent != a && parent != b) {
      cases.push_back({"https://" + parent + "/x", "unsupported_url", "the domain above an allowed host"});
    }
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ": " + c.url);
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
  EXPECT_EQ(refusal("http://" + std::string(DOWNLOAD_HOST_ALLOWLIST[0]) + "/x"), "unsupported_url");
  EXPECT_EQ(refusal("https://evil.example/x"), "unsupported_url");
  EXPECT_EQ(refusal(""), "invalid_url");
}

}  // namespace
}  // namespace pictorium
