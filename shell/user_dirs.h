// Where the user's files go: the home folder and the XDG base folders under it. Every answer is
// an absolute path or none, so nothing is ever written relative to the working folder.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// HOME when it is set, not empty and absolute; else the home of the process's account in the
// user database; none when that is not an absolute path either.
std::optional<std::filesystem::path> home_dir();
// XDG_DATA_HOME when absolute, else home_dir()/.local/share.
std::optional<std::filesystem::path> user_data_dir();
// XDG_CACHE_HOME when absolute, else home_dir()/.cache.
std::optional<std::filesystem::path> user_cache_dir();

namespace detail {

// The rules above, given the variables' values (nullptr: unset) and the account's home.
std::optional<std::filesystem::path> choose_home(const char* home,
                                                 const std::function<std::optional<std::string>()>& account_home);
std::optional<std::filesystem::path> choose_base_dir(const char* variable,
                                                     const std::optional<std::filesystem::path>& home,
                                                     std::string_view below_home);

// The user database's home folder of the real user id; none without an entry.
std::optional<std::string> account_home();
// From now on account_home() answers `home`: test builds only (test_support::replace_account_home).
void replace_account_home(std::optional<std::string> home);

}  // namespace detail
}  // namespace shell
