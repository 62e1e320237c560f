// Rows that name what matters to the download: which host an address reaches. The broad check
// against Node's URL is whatwg_url_differential_test.
#include "whatwg_url.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace pictorium {
namespace {

// One row: the input, the serialization expected from href(), and the reason SCOPED_TRACE prints
// when the row fails.
struct Case {
  std::string input;
  std::optional<std::string> href;  // nullopt: the parser fails
  const char* why;
};

// Every input is parsed without a base URL, so any relative form fails rather than resolving
// against something.
TEST(ParseWhatwgUrl, AnswersTheStandardsAddress) {
  const Case cases[] = {
      {"https://fonts.gstatic.com/s/e/x.gif", "https://fonts.gstatic.com/s/e/x.gif", "plain"},
      {"HTTPS://FONTS.GSTATIC.COM/A", "https://fonts.gstatic.com/A", "scheme and host lower-cased, path kept"},
      {"https://fonts.gstatic.com:443/", "https://fonts.gstatic.com/", "default port dropped"},
      {"https://fonts.gstatic.com:0443/", "https://fonts.gstatic.com/", "leading zeros of a port"},
      {"https://fonts.gstatic.com:8443/", "https://fonts.gstatic.com:8443/", "other port kept"},
      {"https://fonts.gstatic.com:65536/", std::nullopt, "port out of range"},
      {"https://fonts.gstatic.com:8a/", std::nullopt, "port not a number"},
      {"  \t https://fonts.gstatic.com/ \x01", "https://fonts.gstatic.com/", "C0 controls and spaces stripped"},
      {"ht\ntps://fon\tts.gst\ratic.com/", "https://fonts.gstatic.com/", "tabs and newlines removed anywhere"},
      {"https:fonts.gstatic.com", "https://fonts.gstatic.com/", "slashes may be missing"},
      {"https:\\\\\\fonts.gstatic.com\\a", "https://fonts.gstatic.com/a", "backslashes are slashes"},
      {"https://evil.example\\@fonts.gstatic.com/", "https://evil.example/@fonts.gstatic.com/",
       "a backslash ends the authority before the @"},
      {"https://fonts.gstatic.com@evil.example/", "https://fonts.gstatic.com@evil.example/",
       "userinfo is not the host"},
      {"https://a@b@evil.example/", "https://a%40b@evil.example/", "the last @ splits userinfo"},
      {"https://fonts%2Egstatic%2Ecom/", "https://fonts.gstatic.com/", "percent-encoded host decoded"},
      {"https://ｆｏｎｔｓ.gstatic.com/", "https://fonts.gstatic.com/", "full-width letters mapped"},
      {"https://fonts。gstatic。com/", "https://fonts.gstatic.com/", "ideographic full stop is a dot"},
      {"https://münchen.de/", "https://xn--mnchen-3ya.de/", "IDN to Punycode"},
      {"https://faß.de/", "https://xn--fa-hia.de/", "non-transitional: ß kept"},
      {"https://☃.com/", "https://xn--n3h.com/", "symbols allowed, unlike IDNA2008"},
      {"https://ab--c.com/", "https://ab--c.com/", "hyphens are not checked"},
      {"https://a\u200cb.com/", std::nullopt, "ZWNJ outside its context"},
      {"https://a\u05d0.com/", std::nullopt, "the Bidi rule: a Hebrew letter after a Latin one"},
      {"https://xn--a.com/", std::nullopt, "invalid Punycode"},
      {"https://fonts.gstatic.com./", "https://fonts.gstatic.com./", "trailing dot kept"},
      {"https://a b/", std::nullopt, "space is forbidden in a host"},
      {"https://a%20b/", std::nullopt, "also when percent-encoded"},
      {"https://a%00b/", std::nullopt, "NUL in a host"},
      {"https://a<b/", std::nullopt, "forbidden code point"},
      {"https://a%25b/", std::nullopt, "% is forbidden in a domain"},
      {"https://0x7f.1/", "https://127.0.0.1/", "IPv4 in hex and short form"},
      {"https://2130706433/", "https://127.0.0.1/", "IPv4 as one number"},
      {"https://0177.0.0.1/", "https://127.0.0.1/", "IPv4 in octal"},
      {"https://1.2.3.256/", std::nullopt, "IPv4 part too large"},
      {"https://foo.09/", std::nullopt, "ends in a number that is not IPv4"},
      {"https://foo.0x/", std::nullopt, "0x alone is a number"},
      {"https://1.2.3.4.5/", std::nullopt, "five parts end in a number"},
      {"https://[::FFFF:127.0.0.1]/", "https://[::ffff:7f00:1]/", "IPv6 with embedded IPv4"},
      {"https://[1:0:0:2:0:0:0:3]/", "https://[1:0:0:2::3]/", "the longest zero run compressed"},
      {"https://[::1/", std::nullopt, "unclosed IPv6"},
      {"https://[1::2::3]/", std::nullopt, "two compressions"},
      {"https:///", std::nullopt, "special URL without host"},
      {"https://user@/", std::nullopt, "credentials without host"},
      {"", std::nullopt, "empty"},
      {"fonts.gstatic.com/x.gif", std::nullopt, "no scheme: relative, and there is no base"},
      {"/s/e/x.gif", std::nullopt, "a relative path"},
      {"plain words", std::nullopt, "words"},
      {"https://x/a/./b/../c", "https://x/a/c", "dot segments resolved"},
      {"https://x/%2e%2E/c", "https://x/c", "encoded dot segments too"},
      {"https://x/a b?c d#e f", "https://x/a%20b?c%20d#e%20f", "spaces encoded in every part"},
      {"https://x/?'", "https://x/?%27", "quote encoded in a special query"},
      {"https://x/é", "https://x/%C3%A9", "UTF-8 percent-encoded"},
      {"mailto:a@b", "mailto:a@b", "non-special URL with an opaque path"},
      {"file:///C|/x", "file:///C:/x", "Windows drive letter normalised"},
  };
  // SCOPED_TRACE labels any failure with the row's reason, since many rows share one input shape.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const auto url = parse_whatwg_url(c.input);
    // A failed parse becomes nullopt, so rows that must fail and rows that must succeed are
    // checked by this same comparison.
    EXPECT_EQ(url ? std::optional<std::string>(url->href()) : std::nullopt, c.href);
  }
}

TEST(ParseWhatwgUrl, InvalidUtf8IsReplacedNotTrusted) {
  // Decoded as U+FFFD, which UTS #46 refuses in a host and a path percent-encodes.
  EXPECT_EQ(parse_whatwg_url("https://a\xff.com/"), std::nullopt);
  // The replacement character's three UTF-8 bytes EF BF BD are each written as a %XX triple, so
  // one input byte becomes nine characters in the path.
  const auto url = parse_whatwg_url("https://x/\xff");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "https://x/%EF%BF%BD");
}

// Checks the fields one by one instead of the serialization: userinfo, host, port, path, query and
// fragment each land in their own member.
TEST(ParseWhatwgUrl, KeepsTheParts) {
  const auto url = parse_whatwg_url("https://u:p@fonts.gstatic.com:8443/a/b?q=1#f");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "u");
  EXPECT_EQ(url->password, "p");
  EXPECT_EQ(url->host, std::optional<std::string>("fonts.gstatic.com"));
  // 8443 is not the default port for https, so it stays set; the table above shows ":443" removed
  // from the address.
  EXPECT_EQ(url->port, std::optional<std::uint16_t>(8443));
  EXPECT_EQ(url->pathname(), "/a/b");
  // Query and fragment are stored without their leading '?' and '#'.
  EXPECT_EQ(url->query, std::optional<std::string>("q=1"));
  EXPECT_EQ(url->fragment, std::optional<std::string>("f"));
}

}  // namespace
}  // namespace pictorium
