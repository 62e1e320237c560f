/*
 * Among a DRI folder's renderD<N> entries, picks the one whose path is shortest and then lexically
 * least; with none found, answers a path that names no device.
 */
#include "render_device.h"

#include <string_view>
#include <system_error>

namespace shell {

std::string render_device_file(const std::filesystem::path& dri_folder) {
  std::string first;
  std::error_code error;
  for (std::filesystem::directory_iterator it(dri_folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // A name without the prefix becomes empty and is skipped, as is "renderD" alone or one with a
    // non-digit; "renderD128" yields "128".
    const std::string_view number = std::string_view(name).substr(name.starts_with("renderD") ? 7 : name.size());
    if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) continue;
    // By number: a shorter number is the smaller one.
    const std::string path = it->path().string();
    if (first.empty() || path.size() < first.size() || (path.size() == first.size() && path < first)) first = path;
  }
  return first.empty() ? (dri_folder / "no-render-node").string() : first;
}

}  // namespace shell
