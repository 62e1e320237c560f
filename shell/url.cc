#include <charconv>

#include "shell/config.h"

namespace shell {
namespace {

bool is_scheme_char(char c, bool first) {
  const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return first ? alpha : (alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
  const auto colon = text.find("://");
  // A position of 0 means an empty scheme, as in "://h".
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  Url url;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!is_scheme_char(text[i], i == 0)) return std::nullopt;
    url.scheme += static_cast<char>(text[i] >= 'A' && text[i] <= 'Z' ? text[i] - 'A' + 'a' : text[i]);
  }
  std::string_view rest = text.substr(colon + 3);
  const auto slash = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, slash);
  url.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (url.path[0] != '/') url.path.insert(0, "/");
  // Any userinfo is rejected.
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  // An authority that contains ']' is never split at a colon.
  if (const auto port_colon = authority.rfind(':');
      port_colon != std::string_view::npos && authority.find(']') == std::string_view::npos) {
    const std::string_view port = authority.substr(port_colon + 1);
    std::uint16_t value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || error != std::errc() || end != port.data() + port.size()) return std::nullopt;
    url.port = value;
    authority = authority.substr(0, port_colon);
  }
  if (authority.empty()) return std::nullopt;
  for (char c : authority) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '%' || c == '\\') return std::nullopt;
    url.host += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return url;
}

std::string Url::to_string() const {
  return scheme + "://" + host + (port ? ":" + std::to_string(*port) : "") + path;
}

}  // namespace shell
