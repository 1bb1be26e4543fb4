/*
 * Checks the rules that decide which commands and addresses the page may use, and the files those
 * rules are read from. Some tests work on small_grant, a grant short enough to follow by eye;
 * others read the built-in files, so editing those files can fail a test here. A grant is parsed
 * first and then asked: check_builtin weighs command key, window label and whether the content is
 * local, while check_url_scope weighs an address against allow and deny patterns.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "context/app_context.hpp"
#include "core/embedded_resources.hpp"
#include "desktop/app_config_file.hpp"
#include "desktop/permissions/grant.hpp"

namespace tindrel::desktop {
namespace {

// Shared by CheckBuiltin and UrlScope, whose expected results follow from these lists; the deny
// pattern overlaps the https allow pattern on purpose of the test below.
PermissionGrant small_grant() {
  auto g = parse_grant(R"({"windows": ["main", "main-screenshot"], "local": true,
    "permissions": ["plugin:window|show", "plugin:opener|open_url"],
    "opener": {"allow": ["https://*", "mailto:*"], "deny": ["https://blocked.example/*"]}})");
  EXPECT_TRUE(g) << g.error();
  return *g;
}

// The first two rows meet all three conditions and each later row breaks exactly one. The trailing
// blank and the capitals show that keys are compared exactly, and main2 shows that a label is
// matched whole, not by its beginning.
TEST(CheckBuiltin, GrantWindowAndContentAreAllRequired) {
  const auto grant = small_grant();
  struct Case {
    const char* key;
    const char* window;
    bool local;
    bool allowed;
  };
  for (const auto& c : {
           Case{"plugin:window|show", "main", true, true},
           Case{"plugin:window|show", "main-screenshot", true, true},
           Case{"plugin:window|set_size", "main", true, false},
           Case{"plugin:window|show ", "main", true, false},
           Case{"plugin:window|SHOW", "main", true, false},
           Case{"plugin:window|show", "Main", true, false},
           Case{"plugin:window|show", "main2", true, false},
           Case{"plugin:window|show", "", true, false},
           Case{"plugin:window|show", "main", false, false},
       }) {
    auto r = check_builtin(grant, c.key, c.window, c.local);
    EXPECT_EQ(r.has_value(), c.allowed) << c.key << " from " << c.window;
    if (!r) {
      // The message repeats the key as it was asked, trailing blank included, and reads the same
      // whether key, window or content was the reason.
      EXPECT_EQ(r.error(), std::string("Command ") + c.key + " not allowed by ACL");
    }
  }
}

TEST(GlobMatch, StarMatchesAnyRun) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  for (const auto& c : {
           Case{"https://*", "https://example.com/a?b", true},
           Case{"https://*", "https://", true},
           Case{"https://*", "http://example.com", false},
           Case{"https://*", " https://example.com", false},
           Case{"mailto:*", "mailto:a@b.c", true},
           Case{"*", "", true},
           Case{"a*b*c", "axxbyyc", true},
           Case{"a*b*c", "axxbyy", false},
           Case{"a*c", "abcbc", true},
           Case{"abc", "abcd", false},
           Case{"", "", true},
           Case{"**", "x", true},
       }) {
    EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
  }
}

TEST(UrlScope, TheOpenersAddresses) {
  // The built-in grant's own scope.
  const auto grant = parse_grant(*resources::find("config/capabilities/default.json"));
  ASSERT_TRUE(grant) << grant.error();
  struct Case {
    const char* url;
    bool allowed;
  };
  for (const auto& c : {
           Case{"https://tindrel.app/download", true},
           Case{"http://example.com", true},
           Case{"mailto:help@tindrel.app", true},
           Case{"tel:+15551234", true},
           Case{"file:///etc/passwd", false},
           Case{"javascript:alert(1)", false},
           Case{"HTTPS://example.com", false},
           Case{"ftp://example.com", false},
           Case{"tindrel://open", false},
           Case{"", false},
       }) {
    auto r = check_url_scope(grant->opener, c.url);
    EXPECT_EQ(r.has_value(), c.allowed) << c.url;
    if (!r) {
      EXPECT_EQ(r.error(), std::string("Not allowed to open url ") + c.url);
    }
  }
  const auto small = small_grant();
  EXPECT_FALSE(check_url_scope(small.opener, "https://blocked.example/x"));
  // The deny pattern has a slash before its star, so it does not match here and the allow pattern
  // decides.
  EXPECT_TRUE(check_url_scope(small.opener, "https://blocked.example"));
}

// After the empty text and the top-level array, each row gives one field the wrong JSON type, such
// as a string for a list or for a boolean. The parser must return an error rather than convert the
// value.
TEST(ParseGrant, RefusesMalformedFiles) {
  for (const char* text : {"", "[]", R"({"windows": "main"})", R"({"permissions": [1]})", R"({"local": "yes"})",
                           R"({"opener": []})", R"({"opener": {"allow": "https://*"}})"}) {
    EXPECT_FALSE(parse_grant(text)) << text;
  }
}

TEST(BuiltInGrant, HoldsTheNinetySixKeysForBothWindowLabels) {
  const auto read = context::app_config();
  ASSERT_TRUE(read) << read.error();
  const auto& g = read->grant;
  EXPECT_EQ(g.windows, (std::vector<std::string>{"main", "main-screenshot"}));
  EXPECT_TRUE(g.local_content_only);
  // The group counts below add up to this same total, so granting or removing a key means changing
  // both.
  ASSERT_EQ(g.commands.size(), 96u);
  EXPECT_EQ(std::set<std::string>(g.commands.begin(), g.commands.end()).size(), 96u);
  std::map<std::string, int> per_group;
  for (const auto& key : g.commands) {
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    auto bar = key.find('|');
    ASSERT_NE(bar, std::string::npos) << key;
    // The prefix plugin: is 7 characters long; in plugin:window|show the bar is at 13, so the 6
    // characters from 7 on give window.
    ++per_group[key.substr(7, bar - 7)];
  }
  EXPECT_EQ(per_group, (std::map<std::string, int>{{"app", 5},
                                                   {"deep-link", 1},
                                                   {"dialog", 1},
                                                   {"event", 4},
                                                   {"image", 5},
                                                   {"menu", 22},
                                                   {"opener", 2},
                                                   {"path", 8},
                                                   {"resources", 1},
                                                   {"tray", 11},
                                                   {"webview", 4},
                                                   {"window", 32}}));
  // What the page calls is granted; what it must not call is not.
  for (const char* key :
       {"plugin:window|show", "plugin:window|close", "plugin:window|minimize", "plugin:window|set_position",
        "plugin:window|outer_position", "plugin:window|outer_size", "plugin:window|scale_factor",
        "plugin:window|current_monitor", "plugin:window|start_dragging", "plugin:event|listen", "plugin:event|unlisten",
        "plugin:app|version", "plugin:opener|open_url"}) {
    EXPECT_TRUE(check_builtin(g, key, "main", true)) << key;
  }
  for (const char* key : {"plugin:window|set_size", "plugin:window|hide", "plugin:window|unminimize",
                          "plugin:global-shortcut|register", "plugin:window|set_title"}) {
    EXPECT_FALSE(check_builtin(g, key, "main", true)) << key;
  }
}

TEST(AppConfigFile, PolicyInTheConfiguredOrderAndTheDeepLinkScheme) {
  const auto read = context::app_config();
  ASSERT_TRUE(read) << read.error();
  const auto& config = *read;
  EXPECT_EQ(config.content_security_policy,
            "default-src 'self'; connect-src 'self' ipc: ipc://localhost; script-src 'self' 'wasm-unsafe-eval'; "
            "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; "
            "worker-src 'self' blob:; frame-src 'none'; object-src 'none'; base-uri 'self'; form-action 'none'");
  EXPECT_EQ(config.deep_link_schemes, std::vector<std::string>{"tindrel"});
  // The identity the page may ask for.
  EXPECT_EQ(config.identifier, "com.tindrel.tindrel-ai");
  EXPECT_EQ(config.product_name, "Tindrel");
  EXPECT_EQ(config.bundle_type, "MSI");
  for (const char* text : {"{}", R"({"security_policy": []})", R"({"security_policy": {"a": 1}})",
                           R"({"security_policy": {}, "bundle": {"packaging": 1}})",
                           R"({"security_policy": {}, "plugins": {"deep-link": 3}})",
                           R"({"security_policy": {}, "plugins": {"deep-link": {"desktop": {"schemes": "x"}}}})"}) {
    // The empty object shows that a security_policy is required. The last three rows supply one
    // and put the wrong type further in, at packaging, deep-link and schemes.
    EXPECT_FALSE(parse_app_config_file(text)) << text;
  }
}

}  // namespace
}  // namespace tindrel::desktop
