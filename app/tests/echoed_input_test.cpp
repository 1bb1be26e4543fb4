// Messages that quote the caller's input back keep their form but show only its start, so a
// huge argument cannot make a huge reply.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "core/utf8_prefix.hpp"
#include "credentials/commands.hpp"
#include "desktop/app.hpp"
#include "desktop/permissions/grant.hpp"
#include "generation/solution_flow.hpp"
#include "hotkeys/events.hpp"
#include "hotkeys/shortcut.hpp"
#include "settings/document.hpp"
#include "settings/validate.hpp"
#include "support/temp_dir.hpp"

namespace tindrel {
namespace {

TEST(Echoed, CutsAfterThreeHundredCharactersOnACharacterBoundary) {
  EXPECT_EQ(core::echoed(""), "");
  EXPECT_EQ(core::echoed(std::string(300, 'x')), std::string(300, 'x'));
  EXPECT_EQ(core::echoed(std::string(301, 'x')), std::string(300, 'x') + "\u2026");
  std::string wide;
  for (int i = 0; i < 400; ++i) wide += "\u00e9";  // two bytes each
  std::string first;
  for (int i = 0; i < 300; ++i) first += "\u00e9";
  EXPECT_EQ(core::echoed(wide), first + "\u2026");
}

std::string error_of(const core::Outcome& outcome) { return outcome ? std::string("(no error)") : outcome.error(); }

// The validation problems of the default document with one value set to the input.
std::function<std::string(const std::string&)> problems_with(void (*set)(settings::Settings&, const std::string&)) {
  return [set](const std::string& value) {
    auto s = settings::default_settings();
    set(s, value);
    std::string all;
    for (const auto& p : settings::validate_settings(s)) all += p + "\n";
    return all;
  };
}

TEST(Echoed, EveryMessageThatQuotesCallerInput) {
  testing::TempDir home;
  ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  ::unsetenv("ANTHROPIC_API_KEY");
  ::unsetenv("OPENAI_API_KEY");

  const std::string huge(1 << 20, 'x');
  const std::string shown = std::string(300, 'x') + "\u2026";
  const desktop::PermissionGrant grant{{"main"}, true, {"plugin:app|version"}, {}};
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> message;
    std::string expected;  // for `shown` in place of the input
  };
  const std::vector<Case> cases{
      {"unknown provider", [](const std::string& v) { return error_of(credentials::remove_byok_key(v)); },
       "Unknown provider: " + shown + ". Expected 'openai' or 'claude'."},
      {"unknown command", [](const std::string& v) { return desktop::not_found_message(v); },
       "Command " + shown + " not found"},
      {"built-in not granted",
       [&](const std::string& v) { return desktop::check_builtin(grant, "plugin:" + v, "main", true).error(); },
       "Command plugin:" + shown.substr(0, 293) + "\u2026 not allowed by ACL"},
      {"address not granted",
       [](const std::string& v) {
         return desktop::check_url_scope({{"https://*"}, {}}, v).error();
       },
       "Not allowed to open url " + shown},
      {"model without a key",
       [](const std::string& v) { return generation::key_for_requested_model("claude-" + v).error(); },
       "Claude API key required for model '" + ("claude-" + shown).substr(0, 300) +
           "\u2026'. Add it in Settings \u2192 LLM \u2192 Claude API Key."},
      {"invalid model", problems_with([](settings::Settings& s, const std::string& v) { s.llm.model = v; }),
       "Invalid model: '" + shown + "'. Must be one of: ..."},
      {"invalid listed value", problems_with([](settings::Settings& s, const std::string& v) { s.ui.mode = v; }),
       "Invalid mode: '" + shown + "'. Must be one of: ..."},
      {"invalid hotkey",
       problems_with([](settings::Settings& s, const std::string& v) { s.hotkeys.captureWindow = v; }),
       "Invalid hotkey format for captureWindow: '" + shown +
           "'. Must contain modifiers (Ctrl, Alt, Shift, Meta) and a key\n"},
      {"unknown key of a binding",
       [](const std::string& v) {
         const std::string binding = "Ctrl+" + v;
         return hotkeys::refused_line("captureWindow", binding,
                                      hotkeys::parse_failure_reason(binding, hotkeys::parse_shortcut(binding).error()));
       },
       "\u2717 captureWindow: Ctrl+" + shown.substr(0, 295) + "\u2026 - Failed to parse shortcut 'Ctrl+" +
           shown.substr(0, 295) + "\u2026': unknown key \"" + shown + "\""},
      {"unknown modifier of a binding", [](const std::string& v) { return hotkeys::parse_shortcut(v + "+A").error(); },
       "unknown modifier \"" + shown + "\""},
      {"conflicting binding", [](const std::string& v) { return hotkeys::conflict_reason(v, "captureWindow"); },
       "Conflict detected for hotkey " + shown + " (captureWindow)"},
  };
  for (const auto& c : cases) {
    const std::string text = c.message(huge);
    EXPECT_LT(text.size(), 4096u) << c.name;
    if (c.expected.ends_with("...")) {
      EXPECT_NE(text.find(c.expected.substr(0, c.expected.size() - 3)), std::string::npos)
          << c.name << ": " << text.substr(0, 2000);
    } else {
      EXPECT_EQ(text, c.expected) << c.name;
    }
    // A short value is quoted whole.
    EXPECT_NE(c.message("Zq").find("Zq"), std::string::npos) << c.name;
    EXPECT_EQ(c.message("Zq").find("\u2026"), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace tindrel
