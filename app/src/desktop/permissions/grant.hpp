#pragma once
// The permission grant of the framework's built-in commands ("plugin:<group>|<command>"):
// which windows may call which keys, and the opener's URL scope. The application's own
// commands are never checked.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tindrel::desktop {

struct UrlScope {
  std::vector<std::string> allow;  // "*" matches any run of characters
  std::vector<std::string> deny;
};

struct PermissionGrant {
  std::vector<std::string> windows;   // labels, matched exactly
  bool local_content_only = true;     // no remote page may call built-ins
  std::vector<std::string> commands;  // allowed keys
  UrlScope opener;
};

inline constexpr std::string_view kBuiltinPrefix = "plugin:";

// The grant file: {"windows": [...], "local": bool, "permissions": [...],
// "opener": {"allow": [...], "deny": [...]}}.
std::expected<PermissionGrant, std::string> parse_grant(std::string_view json_text);

// Refuses with "Command {key} not allowed by ACL" unless the grant lists the key for the
// calling window and content.
std::expected<void, std::string> check_builtin(const PermissionGrant& grant, std::string_view key,
                                               std::string_view window_label, bool local_content);

bool glob_match(std::string_view pattern, std::string_view text);

// Allowed when at least one allow pattern and no deny pattern matches.
std::expected<void, std::string> check_url_scope(const UrlScope& scope, std::string_view url);

}  // namespace tindrel::desktop
