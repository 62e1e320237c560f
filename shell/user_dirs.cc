/*
 * Resolves the home folder and the XDG data and cache folders, each to an absolute path or none.
 * Home comes from HOME first, then from the account's password-database entry or a test override.
 * Each base folder comes from its XDG variable, or else from home plus a fixed subpath. The
 * choose_* functions take their inputs as parameters, so the rules can be checked without touching
 * the environment.
 */
#include "user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace shell {
namespace {

namespace fs = std::filesystem;

// Set only by a test build, before the application starts.
std::optional<std::optional<std::string>>& account_home_override() {
  // The outer optional says whether an override is set. The inner optional is the answer, where
  // none means "no entry".
  static std::optional<std::optional<std::string>> home;
  return home;
}

std::optional<fs::path> absolute(const char* text) {
  // An unset, empty or relative value gives none.
  if (text == nullptr || *text != '/') return std::nullopt;
  return fs::path(text);
}

}  // namespace

namespace detail {

std::optional<fs::path> choose_home(const char* home, const std::function<std::optional<std::string>()>& account_home) {
  // account_home is called only when HOME is not absolute.
  if (auto from_environment = absolute(home)) return from_environment;
  const auto from_account = account_home();
  return from_account ? absolute(from_account->c_str()) : std::nullopt;
}

std::optional<fs::path> choose_base_dir(const char* variable, const std::optional<fs::path>& home,
                                        std::string_view below_home) {
  if (auto given = absolute(variable)) return given;
  if (!home) return std::nullopt;
  // For example, home "/home/a" with ".cache" gives "/home/a/.cache".
  return *home / below_home;
}

void replace_account_home(std::optional<std::string> home) { account_home_override() = std::move(home); }

std::optional<std::string> account_home() {
  if (account_home_override()) return *account_home_override();
  // sysconf answers -1 when it has no limit, hence the 16384-byte fallback.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // The buffer doubles for as long as the entry does not fit. Any other failure ends the loop with
  // found null, which answers none.
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr || found->pw_dir == nullptr) return std::nullopt;
  return std::string(found->pw_dir);
}

}  // namespace detail

std::optional<fs::path> home_dir() { return detail::choose_home(std::getenv("HOME"), detail::account_home); }

std::optional<fs::path> user_data_dir() {
  return detail::choose_base_dir(std::getenv("XDG_DATA_HOME"), home_dir(), ".local/share");
}

std::optional<fs::path> user_cache_dir() {
  return detail::choose_base_dir(std::getenv("XDG_CACHE_HOME"), home_dir(), ".cache");
}

}  // namespace shell
