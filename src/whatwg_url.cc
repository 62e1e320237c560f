#include "whatwg_url.h"

#include <unicode/uidna.h>

#include <array>
#include <cstring>

#include "utf8.h"

namespace pictorium {
namespace {

constexpr int kEof = -1;

bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(int c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(int c) {
  if (is_ascii_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string ascii_lowercase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// Invalid UTF-8 becomes U+FFFD, one per maximal invalid subpart, as a browser's decoder does; the
// parser then works on bytes, which is equivalent for valid UTF-8.
std::string to_valid_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    const Utf8Sequence seq = decode_utf8(in, i);
    if (seq.valid) {
      out.append(in.substr(i, seq.length));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    i += seq.length;
  }
  return out;
}

bool in_c0_control_set(unsigned char b) { return b < 0x20 || b > 0x7E; }
bool in_fragment_set(unsigned char b) {
  return in_c0_control_set(b) || b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
}
bool in_query_set(unsigned char b) {
  return in_c0_control_set(b) || b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
}
bool in_special_query_set(unsigned char b) { return in_query_set(b) || b == '\''; }
bool in_path_set(unsigned char b) { return in_query_set(b) || b == '?' || b == '`' || b == '{' || b == '}'; }
bool in_userinfo_set(unsigned char b) {
  return in_path_set(b) || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' || (b >= '[' && b <= '^') ||
         b == '|';
}

void percent_encode_into(std::string& out, unsigned char b, bool (*in_set)(unsigned char)) {
  if (!in_set(b)) {
    out.push_back(static_cast<char>(b));
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[b >> 4]);
  out.push_back(kHex[b & 15]);
}

std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size() && is_ascii_hex(in[i + 1]) && is_ascii_hex(in[i + 2])) {
      out.push_back(static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2])));
      i += 2;
    } else {
      out.push_back(in[i]);
    }
  }
  return out;
}

bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|': return true;
    default: return false;
  }
}
bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}
bool is_special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

// ---- IPv4 ----

// Values are capped above 2^32, which every caller treats as too large anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view in) {
  if (in.empty()) return std::nullopt;
  int radix = 10;
  if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
    radix = 16;
    in.remove_prefix(2);
  } else if (in.size() >= 2 && in[0] == '0') {
    radix = 8;
    in.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char ch : in) {
    int d;
    if (radix == 16 && is_ascii_hex(ch)) {
      d = hex_value(ch);
    } else if (radix == 10 && is_ascii_digit(ch)) {
      d = ch - '0';
    } else if (radix == 8 && ch >= '0' && ch <= '7') {
      d = ch - '0';
    } else {
      return std::nullopt;
    }
    value = value * radix + d;
    if (value > (std::uint64_t{1} << 33)) value = std::uint64_t{1} << 33;
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

bool ends_in_a_number(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty()) {
    bool all_digits = true;
    for (char ch : last) all_digits = all_digits && is_ascii_digit(ch);
    if (all_digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t ipv4 = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((ipv4 >> shift) & 0xFF);
    if (shift) out.push_back('.');
  }
  return out;
}

// ---- IPv6 ----

using Ipv6Address = std::array<std::uint16_t, 8>;

// The byte at `i`, or kEof past the end.
int code_unit_at(std::string_view in, size_t i) { return i < in.size() ? static_cast<unsigned char>(in[i]) : kEof; }

// The dotted IPv4 tail of an IPv6 address ("::ffff:192.0.2.1"), `tail` running from its first digit
// to the end of the address: four decimal numbers 0-255 without leading zeros, written into the two
// pieces from `piece` on, which it advances past them. False for anything else, and when fewer than
// two pieces are left.
bool parse_ipv6_ipv4_tail(std::string_view tail, Ipv6Address& address, int& piece) {
  if (piece > 6) return false;
  auto at = [&](size_t i) { return code_unit_at(tail, i); };
  size_t p = 0;
  int numbers_seen = 0;
  while (at(p) != kEof) {
    int ipv4_piece = -1;
    if (numbers_seen > 0) {
      if (at(p) == '.' && numbers_seen < 4) {
        ++p;
      } else {
        return false;
      }
    }
    if (!is_ascii_digit(at(p))) return false;
    while (is_ascii_digit(at(p))) {
      int number = at(p) - '0';
      if (ipv4_piece == -1) {
        ipv4_piece = number;
      } else if (ipv4_piece == 0) {
        return false;
      } else {
        ipv4_piece = ipv4_piece * 10 + number;
      }
      if (ipv4_piece > 255) return false;
      ++p;
    }
    address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
    ++numbers_seen;
    if (numbers_seen == 2 || numbers_seen == 4) ++piece;
  }
  return numbers_seen == 4;
}

// The eight pieces of the text between an IPv6 host's brackets: hex pieces of up to four digits,
// at most one "::" standing for the zero pieces it leaves out, optionally an IPv4 tail.
std::optional<Ipv6Address> parse_ipv6_pieces(std::string_view in) {
  Ipv6Address address{};
  int piece = 0;
  int compress = -1;
  size_t p = 0;
  auto at = [&](size_t i) { return code_unit_at(in, i); };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    ++piece;
    compress = piece;
  }
  while (at(p) != kEof) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      ++piece;
      compress = piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && is_ascii_hex(at(p))) {
      value = value * 16 + hex_value(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      if (!parse_ipv6_ipv4_tail(in.substr(p - length), address, piece)) return std::nullopt;
      break;
    } else if (at(p) == ':') {
      ++p;
      if (at(p) == kEof) return std::nullopt;
    } else if (at(p) != kEof) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

// "[...]" in lower-case hex without leading zeros, the first longest run of two or more zero
// pieces written "::".
std::string serialize_ipv6(const Ipv6Address& address) {
  int best_start = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = j;
  }
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (i == best_start) {
      out += (i == 0) ? "::" : ":";
      ignore0 = true;
      continue;
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "%x", address[i]);
    out += buf;
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

std::optional<std::string> parse_ipv6(std::string_view in) {
  const auto address = parse_ipv6_pieces(in);
  if (!address) return std::nullopt;
  return serialize_ipv6(*address);
}

// ---- hosts ----

std::optional<std::string> parse_opaque_host(std::string_view in) {
  for (unsigned char c : in) {
    if (is_forbidden_host_code_point(c)) return std::nullopt;
  }
  std::string out;
  for (unsigned char c : in) percent_encode_into(out, c, in_c0_control_set);
  return out;
}

std::optional<std::string> parse_host(std::string_view in, bool is_opaque) {
  if (!in.empty() && in.front() == '[') {
    if (in.back() != ']' || in.size() < 2) return std::nullopt;
    return parse_ipv6(in.substr(1, in.size() - 2));
  }
  if (is_opaque) return parse_opaque_host(in);
  std::string domain = to_valid_utf8(percent_decode(in));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  for (unsigned char c : *ascii) {
    if (is_forbidden_domain_code_point(c)) return std::nullopt;
  }
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

const UIDNA* uts46() {
  // Immutable once opened and safe to share between threads; never closed.
  static const UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* opened = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &status);
    return U_SUCCESS(status) ? opened : nullptr;
  }();
  return idna;
}

// ---- the state machine ----

enum class State {
  kSchemeStart,
  kScheme,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kPathOrAuthority,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) { return is_windows_drive_letter(s) && s[1] == ':'; }
bool is_single_dot(std::string_view s) { return s == "." || iequals(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

void shorten_path(WhatwgUrl& url) {
  if (url.scheme == "file" && url.path.size() == 1 && is_normalized_windows_drive_letter(url.path[0])) {
    return;
  }
  if (!url.path.empty()) url.path.pop_back();
}

}  // namespace

bool WhatwgUrl::is_special() const { return is_special_scheme(scheme); }

std::string WhatwgUrl::pathname() const {
  if (has_opaque_path) return opaque_path;
  std::string out;
  for (const auto& segment : path) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

std::string WhatwgUrl::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out.push_back('@');
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  } else if (!has_opaque_path && path.size() > 1 && path[0].empty()) {
    out += "/.";
  }
  out += pathname();
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  // The standard's fast path: ASCII without Punycode labels is only lower-cased.
  bool ascii = true;
  for (unsigned char c : domain) ascii = ascii && c < 0x80;
  if (ascii) {
    bool punycode_label = false;
    for (auto label : split_dots(domain)) {
      punycode_label = punycode_label || (label.size() >= 4 && iequals(label.substr(0, 4), "xn--"));
    }
    if (!punycode_label) {
      if (domain.empty()) return std::nullopt;
      return ascii_lowercase(domain);
    }
  }
  const UIDNA* idna = uts46();
  if (!idna || domain.size() > 0x7FFFFFFF / 4) return std::nullopt;
  std::string out(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                          static_cast<int32_t>(out.size()), &info, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<size_t>(length), '\0');
    status = U_ZERO_ERROR;
    info = UIDNA_INFO_INITIALIZER;
    length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                    static_cast<int32_t>(out.size()), &info, &status);
  }
  if (U_FAILURE(status)) return std::nullopt;
  // CheckHyphens and VerifyDnsLength are off for URLs: these errors do not fail the host.
  constexpr uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if (info.errors & ~kIgnored) return std::nullopt;
  out.resize(static_cast<size_t>(length));
  if (out.empty()) return std::nullopt;
  return out;
}

namespace {

// Leading and trailing C0 controls and spaces stripped, every tab and newline dropped, invalid
// UTF-8 replaced.
std::string clean_input(std::string_view raw) {
  size_t begin = 0, end = raw.size();
  while (begin < end && static_cast<unsigned char>(raw[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(raw[end - 1]) <= 0x20) --end;
  std::string input;
  input.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    if (raw[i] != '\t' && raw[i] != '\n' && raw[i] != '\r') input.push_back(raw[i]);
  }
  return to_valid_utf8(input);
}

// One run of the standard's state machine over a cleaned input, without a base URL. Each state
// group's step reads the code point at the pointer and answers the next state, or nullopt when the
// input is not a URL; a step that must see the code point again in the next state steps back.
class UrlParser {
 public:
  explicit UrlParser(std::string input) : input_(std::move(input)), n_(static_cast<std::ptrdiff_t>(input_.size())) {}

  std::optional<WhatwgUrl> run() {
    for (State state = State::kSchemeStart;; ++p_) {
      const auto next = step(state, at(p_));
      if (!next) return std::nullopt;
      state = *next;
      // The standard's rule: stop once a run leaves the pointer on the end of the input.
      if (p_ >= n_) return std::move(url_);
    }
  }

 private:
  using Next = std::optional<State>;

  int at(std::ptrdiff_t i) const {
    return (i >= 0 && i < n_) ? static_cast<unsigned char>(input_[static_cast<size_t>(i)]) : kEof;
  }
  // Where an authority, a host, a port or a path segment ends.
  bool ends_component(int c) const {
    return c == kEof || c == '/' || c == '?' || c == '#' || (url_.is_special() && c == '\\');
  }
  // Takes `c` again in `state`.
  State reconsume(State state) {
    --p_;
    return state;
  }

  Next step(State state, int c) {
    switch (state) {
      case State::kSchemeStart:  // the first letter of the scheme
      case State::kScheme:       // the scheme, up to ":"
        return scheme(state, c);
      case State::kSpecialAuthoritySlashes:        // "//" after a special scheme, or not
      case State::kSpecialAuthorityIgnoreSlashes:  // any further slashes and backslashes
      case State::kPathOrAuthority:                // after "scheme:/": "/" starts an authority
        return slashes(state, c);
      case State::kAuthority:  // userinfo, up to the last "@"
        return authority(c);
      case State::kHost:  // the host, up to ":" or the authority's end
        return host(c);
      case State::kPort:  // the port's digits
        return port(c);
      case State::kFile:       // after "file:"
      case State::kFileSlash:  // after "file:/"
      case State::kFileHost:   // after "file://": a host or a drive letter
        return file(state, c);
      case State::kPathStart:   // where a path would begin
      case State::kPath:        // a hierarchical path's segments
      case State::kOpaquePath:  // the path of a scheme without "/"
        return path(state, c);
      case State::kQuery:     // after "?"
      case State::kFragment:  // after "#"
        return query_or_fragment(state, c);
    }
    return std::nullopt;
  }

  // The scheme, lower-cased; then where the rest starts, by the kind of scheme.
  Next scheme(State state, int c) {
    const bool scheme_char =
        is_ascii_alpha(c) || (state == State::kScheme && (is_ascii_digit(c) || c == '+' || c == '-' || c == '.'));
    if (scheme_char) {
      buffer_.push_back(ascii_lower(static_cast<char>(c)));
      return State::kScheme;
    }
    if (state == State::kSchemeStart || c != ':') return std::nullopt;  // no scheme, and no base URL
    url_.scheme = std::move(buffer_);
    buffer_.clear();
    if (url_.scheme == "file") return State::kFile;
    if (url_.is_special()) return State::kSpecialAuthoritySlashes;
    if (at(p_ + 1) == '/') {
      ++p_;
      return State::kPathOrAuthority;
    }
    url_.has_opaque_path = true;
    return State::kOpaquePath;
  }

  // The slashes before an authority: a special scheme skips any number of slashes and backslashes;
  // another scheme has an authority only after "//".
  Next slashes(State state, int c) {
    switch (state) {
      case State::kSpecialAuthoritySlashes:
        if (c == '/' && at(p_ + 1) == '/') {
          ++p_;
          return State::kSpecialAuthorityIgnoreSlashes;
        }
        return reconsume(State::kSpecialAuthorityIgnoreSlashes);
      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') return reconsume(State::kAuthority);
        return State::kSpecialAuthorityIgnoreSlashes;
      default:  // kPathOrAuthority
        if (c == '/') return State::kAuthority;
        return reconsume(State::kPath);
    }
  }

  // Userinfo up to the last "@"; at the authority's end the pointer goes back to the host's start.
  Next authority(int c) {
    if (c == '@') {
      if (at_sign_seen_) buffer_.insert(0, "%40");
      at_sign_seen_ = true;
      for (unsigned char b : buffer_) {
        if (b == ':' && !password_token_seen_) {
          password_token_seen_ = true;
          continue;
        }
        percent_encode_into(password_token_seen_ ? url_.password : url_.username, b, in_userinfo_set);
      }
      buffer_.clear();
      return State::kAuthority;
    }
    if (ends_component(c)) {
      if (at_sign_seen_ && buffer_.empty()) return std::nullopt;
      p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
      buffer_.clear();
      return State::kHost;
    }
    buffer_.push_back(static_cast<char>(c));
    return State::kAuthority;
  }

  // The host, up to a ":" outside brackets or the authority's end.
  Next host(int c) {
    const bool port_follows = c == ':' && !inside_brackets_;
    if (port_follows || ends_component(c)) {
      if (buffer_.empty() && (port_follows || url_.is_special())) return std::nullopt;
      auto parsed = parse_host(buffer_, !url_.is_special());
      if (!parsed) return std::nullopt;
      url_.host = std::move(*parsed);
      buffer_.clear();
      return port_follows ? State::kPort : reconsume(State::kPathStart);
    }
    if (c == '[') inside_brackets_ = true;
    if (c == ']') inside_brackets_ = false;
    buffer_.push_back(static_cast<char>(c));
    return State::kHost;
  }

  // Decimal digits up to 65535; the scheme's default port is dropped.
  Next port(int c) {
    if (is_ascii_digit(c)) {
      buffer_.push_back(static_cast<char>(c));
      return State::kPort;
    }
    if (!ends_component(c)) return std::nullopt;
    if (!buffer_.empty()) {
      std::uint32_t port = 0;
      for (char d : buffer_) {
        port = port * 10 + static_cast<std::uint32_t>(d - '0');
        if (port > 65535) return std::nullopt;
      }
      const auto dflt = default_port(url_.scheme);
      if (dflt && *dflt == port) {
        url_.port.reset();
      } else {
        url_.port = static_cast<std::uint16_t>(port);
      }
      buffer_.clear();
    }
    return reconsume(State::kPathStart);
  }

  // file: an empty host unless "//" names one ("localhost" counts as none); a Windows drive
  // letter where the host would be is the path's first segment.
  Next file(State state, int c) {
    switch (state) {
      case State::kFile:
        url_.host = "";
        if (c == '/' || c == '\\') return State::kFileSlash;
        return reconsume(State::kPath);
      case State::kFileSlash:
        if (c == '/' || c == '\\') return State::kFileHost;
        return reconsume(State::kPath);
      default:  // kFileHost
        if (!ends_component(c)) {
          buffer_.push_back(static_cast<char>(c));
          return State::kFileHost;
        }
        --p_;
        if (is_windows_drive_letter(buffer_)) return State::kPath;  // the buffer is kept as the segment
        if (buffer_.empty()) {
          url_.host = "";
          return State::kPathStart;
        }
        auto parsed = parse_host(buffer_, false);
        if (!parsed) return std::nullopt;
        url_.host = (*parsed == "localhost") ? std::string() : std::move(*parsed);
        buffer_.clear();
        return State::kPathStart;
    }
  }

  // The path: segments with "." and ".." resolved, or an opaque path after a scheme without "/".
  Next path(State state, int c) {
    switch (state) {
      case State::kPathStart:
        if (url_.is_special()) return (c != '/' && c != '\\') ? reconsume(State::kPath) : State::kPath;
        if (c == '?' || c == '#') return query_or_fragment_start(c);
        if (c == kEof) return State::kPathStart;
        return c != '/' ? reconsume(State::kPath) : State::kPath;
      case State::kPath:
        if (!ends_component(c)) {
          percent_encode_into(buffer_, static_cast<unsigned char>(c), in_path_set);
          return State::kPath;
        }
        end_segment(c == '/' || (url_.is_special() && c == '\\'));
        if (c == '?' || c == '#') return query_or_fragment_start(c);
        return State::kPath;
      default:  // kOpaquePath
        if (c == '?' || c == '#') return query_or_fragment_start(c);
        if (c == ' ' && (at(p_ + 1) == '?' || at(p_ + 1) == '#')) {
          url_.opaque_path += "%20";
        } else if (c != kEof) {
          percent_encode_into(url_.opaque_path, static_cast<unsigned char>(c), in_c0_control_set);
        }
        return State::kOpaquePath;
    }
  }

  // Closes the segment in the buffer; `slash`: another segment follows.
  void end_segment(bool slash) {
    if (is_double_dot(buffer_)) {
      shorten_path(url_);
      if (!slash) url_.path.emplace_back();
    } else if (is_single_dot(buffer_) && !slash) {
      url_.path.emplace_back();
    } else if (!is_single_dot(buffer_)) {
      if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
      url_.path.push_back(buffer_);
    }
    buffer_.clear();
  }

  // "?" opens the query, "#" the fragment.
  State query_or_fragment_start(int c) {
    if (c == '?') {
      url_.query = "";
      return State::kQuery;
    }
    url_.fragment = "";
    return State::kFragment;
  }

  // The query up to "#", then the fragment to the end, each percent-encoded by its own set.
  Next query_or_fragment(State state, int c) {
    if (state == State::kQuery) {
      if (c == '#') return query_or_fragment_start(c);
      if (c != kEof) {
        percent_encode_into(*url_.query, static_cast<unsigned char>(c),
                            url_.is_special() ? in_special_query_set : in_query_set);
      }
      return State::kQuery;
    }
    if (c != kEof) percent_encode_into(*url_.fragment, static_cast<unsigned char>(c), in_fragment_set);
    return State::kFragment;
  }

  const std::string input_;
  const std::ptrdiff_t n_;
  std::ptrdiff_t p_ = 0;  // the pointer
  WhatwgUrl url_;
  std::string buffer_;
  bool at_sign_seen_ = false, inside_brackets_ = false, password_token_seen_ = false;
};

}  // namespace

std::optional<WhatwgUrl> parse_whatwg_url(std::string_view raw) { return UrlParser(clean_input(raw)).run(); }

}  // namespace pictorium
