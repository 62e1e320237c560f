// The part of the WHATWG URL Standard the host needs: the basic URL parser with no base URL, its
// host parser (domains through UTS #46, IPv4 and IPv6 addresses, opaque hosts) and the serializer.
// A URL the parser accepts is the URL the download fetches: the HTTP client is handed its
// serialisation, never the page's text. Independent of the process locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pictorium {

struct WhatwgUrl {
  std::string scheme;    // lower case, without ":"
  std::string username;  // percent-encoded
  std::string password;  // percent-encoded
  // Serialized host: a lower-case ASCII domain, a dotted IPv4 address, "[v6]", an opaque host, or
  // the empty host. Absent for URLs such as "mailto:x" or "foo:/path".
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;  // absent when it is the scheme's default
  bool has_opaque_path = false;
  std::string opaque_path;              // when has_opaque_path
  std::vector<std::string> path;        // segments, percent-encoded
  std::optional<std::string> query;     // percent-encoded, without "?"
  std::optional<std::string> fragment;  // percent-encoded, without "#"

  bool is_special() const;
  std::string pathname() const;  // "/a/b", or the opaque path
  std::string href() const;      // the URL serializer's output
};

// Parses `input` with no base URL; nullopt is the parser's failure.
std::optional<WhatwgUrl> parse_whatwg_url(std::string_view input);

// The domain-to-ASCII step of the host parser for an already percent-decoded domain (UTS #46,
// non-transitional, hyphens and DNS lengths not checked); nullopt on failure. Exposed for tests.
std::optional<std::string> domain_to_ascii(std::string_view domain_utf8);

}  // namespace pictorium
