#include "paths.h"

#include <cstdlib>
#include <vector>

#include "utf8.h"

namespace pictorium {
namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

// The code point at `i`, advancing past it. A byte that starts no valid sequence is kInvalid and
// advances by one, so a cleaned name gets one "_" for each such byte.
char32_t next_code_point(std::string_view s, size_t& i) {
  const Utf8Sequence seq = decode_utf8(s, i);
  i += seq.valid ? seq.length : 1;
  return seq.valid ? seq.code_point : kInvalid;
}

bool is_valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (next_code_point(s, i) == kInvalid) return false;
  }
  return true;
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_kept(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

}  // namespace

std::optional<std::string> downloads_dir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr) return std::nullopt;
  std::string dir = home;
  if (!is_valid_utf8(dir)) return std::nullopt;
  if (!dir.empty() && dir.back() != '/') dir.push_back('/');
  dir += "Downloads";
  return dir;
}

std::string sanitize_filename(std::string_view name) {
  std::vector<char32_t> code_points;
  code_points.reserve(name.size());
  for (size_t i = 0; i < name.size();) code_points.push_back(next_code_point(name, i));
  size_t begin = 0, end = code_points.size();
  while (begin < end && is_white_space(code_points[begin])) ++begin;
  while (end > begin && is_white_space(code_points[end - 1])) --end;
  if (begin == end) return "emoji.gif";
  std::string out;
  out.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    out.push_back(is_kept(code_points[i]) ? static_cast<char>(code_points[i]) : '_');
  }
  return out;
}

}  // namespace pictorium
