/*
 * Pins down which hotkey spellings are accepted and what the settings rules report, through two
 * tables of parameterised cases. The first table passes a binding to is_valid_hotkey_format and
 * compares the yes or no. The second starts from default_settings, lets a case spoil some fields
 * and compares the list from validate_settings word for word. Wording, number format, order and
 * the printed lists of allowed values are thus all fixed here, and a change to one of them has to
 * be made in the expected texts too.
 */
#include "settings/validate.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tindrel::settings {
namespace {

struct FormatCase {
  const char* binding;
  bool valid;
};

// Adds nothing to the parameter; it exists so that each row runs as its own test and one wrong
// spelling does not hide the others.
class HotkeyFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(HotkeyFormat, NeedsModifiersThenAKey) {
  // The quotes in the failure text make empty and blank bindings visible.
  EXPECT_EQ(is_valid_hotkey_format(GetParam().binding), GetParam().valid) << "'" << GetParam().binding << "'";
}

// The accepted rows show that case, repeated modifiers and blanks around a part do not matter, and
// that the blanks include U+3000 and U+00A0, not just ASCII ones. The refused rows lack a
// modifier, lack a key, have an empty part ("Ctrl++K"), end in a modifier ("Alt+Ctrl") or use an
// unknown one ("Fn+K"). The literal with U+3000 is split before "Ctrl" because a hex escape takes
// every hex digit that follows, and C is one.
INSTANTIATE_TEST_SUITE_P(Bindings, HotkeyFormat,
                         ::testing::Values(FormatCase{"Ctrl+Alt+K", true}, FormatCase{" ctrl + alt + k ", true},
                                           FormatCase{"CTRL+Shift+Shift+A", true}, FormatCase{"Cmd+Option+F5", true},
                                           FormatCase{"Control+Meta+Super+Win+Command+=", true},
                                           FormatCase{"Ctrl+-", true}, FormatCase{"Ctrl+[", true},
                                           FormatCase{"\xE3\x80\x80"
                                                      "Ctrl+Up\xC2\xA0",
                                                      true},
                                           FormatCase{"K", false}, FormatCase{"Ctrl+Alt+", false},
                                           FormatCase{"Ctrl++K", false}, FormatCase{"Alt+Ctrl", false},
                                           FormatCase{"Fn+K", false}, FormatCase{"", false}, FormatCase{"   ", false},
                                           FormatCase{"+K", false}, FormatCase{"Ctrl+ +K", false},
                                           FormatCase{"Ctrl+\xC2\xA0", false}, FormatCase{"Çtrl+K", false}));

struct RuleCase {
  const char* name;
  // Edits the defaults in place. Fields it leaves alone stay valid, as the case that changes
  // nothing and expects no problem shows.
  std::function<void(Settings&)> change;
  // Complete messages in the order they must come; empty means the document is valid.
  std::vector<std::string> problems;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// RuleCase. Without it a failing case would be shown as a dump of raw bytes instead of its name.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class Rules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(Rules, ListEveryProblemInOrder) {
  Settings s = default_settings();
  GetParam().change(s);
  // Compares whole vectors, so an extra, missing or reordered message fails just as a misspelt one
  // does.
  EXPECT_EQ(validate_settings(s), GetParam().problems);
}

// Both the order and the case of the names belong to the expected message. The pieces join without
// a separator of their own, which is why the first two end in a comma and a blank.
const std::string kThemeList =
    R"(["GruvboxSoft", "MonokaiPro", "Dracula", "OneDarkPro", "Nord", "GitHubDark", "TokyoNight", "NativeDark", )"
    R"("Catppuccin", "SolarizedLight", "GruvboxLight", "GitHubLight", "OneLight", "NordLight", "MacOSLight", )"
    R"("FluentLight", "Paper", "QuietLight", "HighContrastDark", "HighContrastLight", "HighContrastYellow", "Grayscale"])";
const std::string kModelList =
    R"(["gpt-5.4", "gpt-5.2", "gpt-4.1-nano", "claude-opus-4-6", "claude-sonnet-4-5", "claude-haiku-4-5"])";
// Starts with the quote that closes the echoed binding: "for info: 'I" plus this tail gives "for
// info: 'I'. Must contain modifiers" and so on.
const std::string kHotkeyTail = "'. Must contain modifiers (Ctrl, Alt, Shift, Meta) and a key";

INSTANTIATE_TEST_SUITE_P(
    Documents, Rules,
    ::testing::Values(RuleCase{"defaults", [](Settings&) {}, {}},
                      RuleCase{"bounds_inclusive",
                               [](Settings& s) {
                                 // Each value sits exactly on a limit and must pass. Both 2.0 and
                                 // 0.5 are exact in binary, so no rounding can push them over it.
                                 s.ui.fontScale = 2.0F;
                                 s.llm.temperature = 0.0F;
                                 s.llm.maxTokens = 100;
                                 s.ui.transparencyStep = 9;
                                 s.ui.currentTransparency = 0;
                               },
                               {}},
                      RuleCase{"upper_bounds_inclusive",
                               [](Settings& s) {
                                 // Takes the opposite ends from the case before: the lowest
                                 // fontScale, the highest temperature and the highest maxTokens.
                                 // Together the two cases cover both limits of these three fields.
                                 s.ui.fontScale = 0.5F;
                                 s.llm.temperature = 2.0F;
                                 s.llm.maxTokens = 32123;
                               },
                               {}},
                      RuleCase{"font_scale_above",
                               [](Settings& s) { s.ui.fontScale = 2.01F; },
                               {"Invalid fontScale: 2.01. Must be between 0.5 and 2"}},
                      RuleCase{"temperature_above",
                               [](Settings& s) { s.llm.temperature = 2.5F; },
                               {"Invalid temperature: 2.5. Must be between 0 and 2"}},
                      RuleCase{"font_scale_huge",
                               [](Settings& s) { s.ui.fontScale = 1e30F; },
                               {"Invalid fontScale: 1000000000000000000000000000000. Must be between 0.5 and 2"}},
                      RuleCase{"font_scale_tiny",
                               [](Settings& s) { s.ui.fontScale = 0.00125F; },
                               {"Invalid fontScale: 0.00125. Must be between 0.5 and 2"}},
                      RuleCase{"temperature_negative",
                               [](Settings& s) { s.llm.temperature = -1.5F; },
                               {"Invalid temperature: -1.5. Must be between 0 and 2"}},
                      RuleCase{"font_scale_infinite",
                               [](Settings& s) { s.ui.fontScale = std::numeric_limits<float>::infinity(); },
                               {"Invalid fontScale: inf. Must be between 0.5 and 2"}},
                      RuleCase{"large_float_not_in_exponent_form",
                               [](Settings& s) { s.llm.temperature = 1e10F; },
                               {"Invalid temperature: 10000000000. Must be between 0 and 2"}},
                      RuleCase{"max_tokens_99",
                               [](Settings& s) { s.llm.maxTokens = 99; },
                               {"Invalid maxTokens: 99. Must be between 100 and 32123"}},
                      RuleCase{"max_tokens_32124",
                               [](Settings& s) { s.llm.maxTokens = 32124; },
                               {"Invalid maxTokens: 32124. Must be between 100 and 32123"}},
                      RuleCase{"steps_10",
                               [](Settings& s) {
                                 // Just past the limit of 9, while the other field is far past it.
                                 // Both must be reported, so the first failed rule does not end
                                 // the check, and 255 has to come out as decimal digits.
                                 s.ui.transparencyStep = 10;
                                 s.ui.currentTransparency = 255;
                               },
                               {"Invalid transparencyStep: 10. Must be between 0 and 9",
                                "Invalid currentTransparency: 255. Must be between 0 and 9"}},
                      RuleCase{"mode_capital",
                               [](Settings& s) { s.ui.mode = "Coding"; },
                               {R"(Invalid mode: 'Coding'. Must be one of: ["coding", "system-design"])"}},
                      RuleCase{"quit_exempt",
                               [](Settings& s) {
                                 // Neither a key without a modifier nor an empty binding is
                                 // reported for these two fields. The next case gives the same "Q"
                                 // to debug, where it is a problem.
                                 s.hotkeys.quit = "Q";
                                 s.hotkeys.moveWindowUp = "";
                               },
                               {}},
                      RuleCase{"debug_checked",
                               [](Settings& s) { s.hotkeys.debug = "Q"; },
                               {"Invalid hotkey format for debug: 'Q" + kHotkeyTail}},
                      RuleCase{"unlisted_model",
                               [](Settings& s) { s.llm.model = "gpt-4o"; },
                               {"Invalid model: 'gpt-4o'. Must be one of: " + kModelList}},
                      RuleCase{
                          "lists_of_llm",
                          [](Settings& s) {
                            // Differs from the allowed "Senior" only in case, so the lists are
                            // matched case-sensitively.
                            s.llm.designLevel = "senior";
                            // The two verbosity lists differ in one word: "concise" is valid for
                            // design only and "clean" for coding only. Swapping them here shows
                            // that each field is held against its own list.
                            s.llm.codingVerbosity = "concise";
                            s.llm.designVerbosity = "clean";
                            s.llm.diagramOrientation = "BT";
                          },
                          {R"(Invalid design level: 'senior'. Must be one of: ["Junior", "Mid", "Senior", "Staff"])",
                           R"(Invalid coding verbosity: 'concise'. Must be one of: ["clean", "normal", "explanatory"])",
                           R"(Invalid design verbosity: 'clean'. Must be one of: ["concise", "normal", "explanatory"])",
                           R"(Invalid diagram orientation: 'BT'. Must be one of: ["LR", "TB"])"}},
                      RuleCase{"four_in_rule_order",
                               [](Settings& s) {
                                 // The fields are set in another order than the one expected back.
                                 // Messages follow the order of the rules: hotkeys first, with
                                 // captureFull before info, then the theme, then the model.
                                 s.llm.model = "nope";
                                 s.ui.codingTheme = "Solar";
                                 s.hotkeys.info = "I";
                                 s.hotkeys.captureFull = "Ctrl+";
                               },
                               {"Invalid hotkey format for captureFull: 'Ctrl+" + kHotkeyTail,
                                "Invalid hotkey format for info: 'I" + kHotkeyTail,
                                "Invalid codingTheme: 'Solar'. Must be one of: " + kThemeList,
                                "Invalid model: 'nope'. Must be one of: " + kModelList}},
                      RuleCase{"design_theme",
                               [](Settings& s) { s.ui.designTheme = "paper"; },
                               {"Invalid designTheme: 'paper'. Must be one of: " + kThemeList}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace tindrel::settings
