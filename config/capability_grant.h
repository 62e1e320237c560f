// The one grant of the window "main", and its resolution against the manifest table into the set
// of plug-in commands the page may call.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "permission_manifests.h"

namespace pictorium {

// A window or web-view label pattern: '*' matches any run of characters, '?' one character, and
// '\' makes the next character literal. Anything else matches itself.
class GlobPattern {
 public:
  // nullopt when the text ends inside an escape.
  static std::optional<GlobPattern> parse(std::string_view text);
  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

 private:
  struct Token {
    enum class Kind { kLiteral, kAnyRun, kAnyOne } kind;
    char literal = 0;
  };
  std::string text_;
  std::vector<Token> tokens_;
};

struct CapabilityGrant {
  std::string identifier;
  std::string description;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  bool local = false;                    // calls from the pages the shell serves itself
  std::vector<std::string> remote_urls;  // patterns of remote origins allowed to call
  std::vector<std::string> permissions;  // "manifest:identifier"
};

// The grant that the application gives its window "main".
CapabilityGrant main_window_grant();

struct AllowedCommandEntry {
  enum class Origin { kLocal, kRemote };
  Origin origin = Origin::kLocal;
  std::vector<GlobPattern> remote_urls;  // for a remote entry: the origins it admits
  std::vector<GlobPattern> windows;
  std::vector<GlobPattern> webviews;
};

struct ResolvedPermissionSet {
  // Keyed by "plugin:<plug-in>|<command>".
  std::map<std::string, std::vector<AllowedCommandEntry>> allowed_commands;
  std::map<std::string, std::vector<AllowedCommandEntry>> denied_commands;
};

struct ResolveError {
  std::string text;
};

// "plugin:" + the manifest name without a leading "core:" + "|" + command.
std::string command_key(std::string_view manifest, std::string_view command);

// Resolves every reference of the grant, following groups through to their records. Fails on a
// reference to a missing manifest or identifier, a group that includes itself, or a label
// pattern that does not parse.
std::variant<ResolvedPermissionSet, ResolveError> resolve_grant(const CapabilityGrant& grant,
                                                                const ManifestTable& manifests);

// Who is calling: the label of the calling window and web view, and the page's origin.
struct CallOrigin {
  std::string_view window = {};
  std::string_view webview = {};
  bool local = false;
  std::string_view url = {};  // the origin of a remote page
};

// The set's decision for one "plugin:" command key: refused when a denied entry matches the
// call's origin kind, else allowed when an allowed entry matches its origin and its window or
// web view.
bool set_allows(const ResolvedPermissionSet& set, std::string_view key, const CallOrigin& call);

}  // namespace pictorium
