/*
 * Turns a capability grant into a set of command permissions and checks calls against that set.
 * Resolver walks the grant's references through the manifest table, expanding groups recursively
 * and guarding against self-inclusion, and gives each allowed or denied command its own entry
 * carrying the grant's parsed window, webview and URL patterns. resolve_grant drives it and stops
 * at the first error. set_allows then answers per call: any denial whose origin matches wins, and
 * otherwise an allowed entry must match the origin and a window or webview label. GlobPattern
 * supplies the label matching, with '*', '?' and backslash escapes.
 */
#include "capability_grant.h"

#include <set>

namespace pictorium {
namespace {

// command_key strips this prefix, so manifest "core:window" with command "close" gives
// "plugin:window|close".
constexpr std::string_view kCorePrefix = "core:";

// Walks references to records, collecting an entry per command of each record reached.
class Resolver {
 public:
  Resolver(const CapabilityGrant& grant, const ManifestTable& manifests)
      : grant_(grant), manifests_(manifests) {}

  // Splits at the last colon: "clipboard-manager:allow-read-text" gives manifest
  // "clipboard-manager" and identifier "allow-read-text", and "core:window:x" gives manifest
  // "core:window".
  std::optional<ResolveError> add_reference(std::string_view reference) {
    const std::size_t colon = reference.rfind(':');
    if (colon == std::string_view::npos) {
      return ResolveError{"permission reference `" + std::string(reference) + "` names no manifest"};
    }
    return add_identifier(reference.substr(0, colon), reference.substr(colon + 1));
  }

  ResolvedPermissionSet take() { return std::move(set_); }

 private:
  std::optional<ResolveError> add_identifier(std::string_view manifest_name, std::string_view identifier) {
    const auto manifest = manifests_.find(std::string(manifest_name));
    if (manifest == manifests_.end()) {
      return ResolveError{"permission manifest `" + std::string(manifest_name) + "` not found"};
    }
    const std::string full = std::string(manifest_name) + ":" + std::string(identifier);
    const PermissionGroup* group = nullptr;
    // The default group is tried first, then named groups, then records, so a group shadows a
    // record with the same identifier.
    if (identifier == manifest->second.default_group.identifier) {
      group = &manifest->second.default_group;
    } else if (auto found = manifest->second.groups.find(std::string(identifier));
               found != manifest->second.groups.end()) {
      group = &found->second;
    }
    if (group != nullptr) {
      // open_groups_ holds only the groups on the current expansion path, so a cycle fails here,
      // while a group reached twice along separate paths is expanded again and adds its entries
      // twice.
      if (!open_groups_.insert(full).second) {
        return ResolveError{"permission group `" + full + "` includes itself"};
      }
      for (const std::string& member : group->members) {
        // A member without a colon names something in the same manifest; one with a colon is a
        // full reference into any manifest.
        auto error = member.find(':') == std::string::npos ? add_identifier(manifest_name, member)
                                                           : add_reference(member);
        if (error) return error;
      }
      open_groups_.erase(full);
      return std::nullopt;
    }
    const auto record = manifest->second.records.find(std::string(identifier));
    if (record == manifest->second.records.end()) {
      return ResolveError{"permission `" + full + "` not found"};
    }
    return add_record(manifest_name, record->second);
  }

  std::optional<ResolveError> add_record(std::string_view manifest_name, const PermissionRecord& record) {
    for (const std::string& command : record.commands_allow) {
      auto entry = make_entry();
      // Patterns are parsed once per command, so an invalid pattern is reported only if some
      // reached record has at least one command.
      if (!entry) return ResolveError{pattern_error_};
      set_.allowed_commands[command_key(manifest_name, command)].push_back(std::move(*entry));
    }
    for (const std::string& command : record.commands_deny) {
      auto entry = make_entry();
      if (!entry) return ResolveError{pattern_error_};
      set_.denied_commands[command_key(manifest_name, command)].push_back(std::move(*entry));
    }
    return std::nullopt;
  }

  // Each entry gets its own parsed copy of the grant's patterns.
  std::optional<AllowedCommandEntry> make_entry() {
    AllowedCommandEntry entry;
    entry.origin = grant_.local ? AllowedCommandEntry::Origin::kLocal : AllowedCommandEntry::Origin::kRemote;
    if (!parse_all(grant_.windows, entry.windows) || !parse_all(grant_.webviews, entry.webviews) ||
        !parse_all(grant_.remote_urls, entry.remote_urls)) {
      return std::nullopt;
    }
    return entry;
  }

  // Stops at the first text that fails to parse and records it in pattern_error_; `out` may keep
  // earlier patterns, but make_entry then drops the whole entry.
  bool parse_all(const std::vector<std::string>& texts, std::vector<GlobPattern>& out) {
    for (const std::string& text : texts) {
      auto pattern = GlobPattern::parse(text);
      if (!pattern) {
        pattern_error_ = "invalid label pattern `" + text + "`";
        return false;
      }
      out.push_back(std::move(*pattern));
    }
    return true;
  }

  const CapabilityGrant& grant_;
  const ManifestTable& manifests_;
  ResolvedPermissionSet set_;
  std::set<std::string> open_groups_;
  std::string pattern_error_;
};

// An empty pattern list matches nothing.
bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view text) {
  for (const GlobPattern& pattern : patterns) {
    if (pattern.matches(text)) return true;
  }
  return false;
}

// Local entries accept any local call whatever its URL; remote entries need a non-local call whose
// URL matches a remote pattern, so one with no remote_urls never matches.
bool origin_matches(const AllowedCommandEntry& entry, const CallOrigin& call) {
  if (entry.origin == AllowedCommandEntry::Origin::kLocal) return call.local;
  return !call.local && any_matches(entry.remote_urls, call.url);
}

}  // namespace

// The only failure is a trailing lone backslash; "a\*" parses to the literals 'a' and '*'. Empty
// text yields no tokens and matches only an empty label.
std::optional<GlobPattern> GlobPattern::parse(std::string_view text) {
  GlobPattern pattern;
  pattern.text_ = std::string(text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case '*':
        pattern.tokens_.push_back({Token::Kind::kAnyRun});
        break;
      case '?':
        pattern.tokens_.push_back({Token::Kind::kAnyOne});
        break;
      case '\\':
        if (++i == text.size()) return std::nullopt;
        pattern.tokens_.push_back({Token::Kind::kLiteral, text[i]});
        break;
      default:
        pattern.tokens_.push_back({Token::Kind::kLiteral, text[i]});
    }
  }
  return pattern;
}

bool GlobPattern::matches(std::string_view label) const {
  // Greedy match that falls back to the last '*' seen; linear in practice, never exponential.
  std::size_t t = 0, l = 0;
  std::optional<std::size_t> star_token, star_label;
  while (l < label.size()) {
    if (t < tokens_.size() && tokens_[t].kind == Token::Kind::kAnyRun) {
      star_token = t++;
      star_label = l;
    } else if (t < tokens_.size() &&
               (tokens_[t].kind == Token::Kind::kAnyOne || tokens_[t].literal == label[l])) {
      ++t;
      ++l;
    } else if (star_token) {
      t = *star_token + 1;
      l = ++*star_label;
    } else {
      return false;
    }
  }
  while (t < tokens_.size() && tokens_[t].kind == Token::Kind::kAnyRun) ++t;
  return t == tokens_.size();
}

CapabilityGrant main_window_grant() {
  return CapabilityGrant{
      .identifier = "main-window",
      .description = "What the page of the main window may call: the core defaults, plain-text "
                     "clipboard reading and writing, and the whole store.",
      .windows = {"main"},
      .webviews = {},
      .local = true,
      .remote_urls = {},
      .permissions = {"core:default", "clipboard-manager:allow-read-text",
                      "clipboard-manager:allow-write-text", "store:default"},
  };
}

// Every key takes the "plugin:" form, including core manifests once their prefix is stripped.
std::string command_key(std::string_view manifest, std::string_view command) {
  if (manifest.starts_with(kCorePrefix)) manifest.remove_prefix(kCorePrefix.size());
  std::string key = "plugin:";
  key.append(manifest).append("|").append(command);
  return key;
}

// The first failing reference aborts the whole resolution, and the partly built set is discarded.
std::variant<ResolvedPermissionSet, ResolveError> resolve_grant(const CapabilityGrant& grant,
                                                                const ManifestTable& manifests) {
  Resolver resolver(grant, manifests);
  for (const std::string& reference : grant.permissions) {
    if (auto error = resolver.add_reference(reference)) return *error;
  }
  return resolver.take();
}

bool set_allows(const ResolvedPermissionSet& set, std::string_view key, const CallOrigin& call) {
  const std::string owned_key(key);
  // A denial checks only the caller's origin, not its window or webview labels, and it overrides
  // any allowance for the same key.
  if (auto denied = set.denied_commands.find(owned_key); denied != set.denied_commands.end()) {
    for (const AllowedCommandEntry& entry : denied->second) {
      if (origin_matches(entry, call)) return false;
    }
  }
  const auto allowed = set.allowed_commands.find(owned_key);
  // A key with no allowed entry is refused.
  if (allowed == set.allowed_commands.end()) return false;
  for (const AllowedCommandEntry& entry : allowed->second) {
    if (origin_matches(entry, call) &&
        (any_matches(entry.windows, call.window) || any_matches(entry.webviews, call.webview))) {
      return true;
    }
  }
  return false;
}

}  // namespace pictorium
