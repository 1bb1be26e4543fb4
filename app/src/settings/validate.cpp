/*
 * Checks a settings document and describes each problem in a sentence that names the field, the
 * value found and what is accepted. validate_settings() runs all its checks instead of stopping at
 * the first, and an empty result means the document may be saved. Small helpers append to one
 * shared list, so messages come out in the order of the checks. Names must match their lists
 * exactly, while hotkey modifiers are compared without regard to ASCII case.
 */
#include "settings/validate.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "core/ascii.hpp"
#include "core/unicode_space.hpp"
#include "core/utf8_prefix.hpp"
#include "models/queries.hpp"

namespace tindrel::settings {
namespace {

constexpr std::array<std::string_view, 2> kModes{"coding", "system-design"};
// One list serves both codingTheme and designTheme, so a theme added here is accepted for either.
constexpr std::array<std::string_view, 22> kThemes{
    "GruvboxSoft",        "MonokaiPro",  "Dracula",    "OneDarkPro",       "Nord",
    "GitHubDark",         "TokyoNight",  "NativeDark", "Catppuccin",       "SolarizedLight",
    "GruvboxLight",       "GitHubLight", "OneLight",   "NordLight",        "MacOSLight",
    "FluentLight",        "Paper",       "QuietLight", "HighContrastDark", "HighContrastLight",
    "HighContrastYellow", "Grayscale"};
constexpr std::array<std::string_view, 4> kDesignLevels{"Junior", "Mid", "Senior", "Staff"};
constexpr std::array<std::string_view, 3> kCodingVerbosities{"clean", "normal", "explanatory"};
constexpr std::array<std::string_view, 3> kDesignVerbosities{"concise", "normal", "explanatory"};
constexpr std::array<std::string_view, 2> kDiagramOrientations{"LR", "TB"};
// Lower case is only the notation here: is_modifier() ignores ASCII case, so "Ctrl" and "CTRL"
// both match.
constexpr std::array<std::string_view, 10> kModifiers{"ctrl", "control", "alt", "option",  "shift",
                                                      "meta", "super",   "cmd", "command", "win"};

// The actions whose bindings must have the modifier form; the window moves and quit are exempt.
constexpr std::array<std::string_view, 18> kCheckedActions{"captureWindow",
                                                           "captureFull",
                                                           "captureClipboard",
                                                           "modeToggle",
                                                           "debug",
                                                           "enhance",
                                                           "reset",
                                                           "fontUp",
                                                           "fontDown",
                                                           "transparencyUp",
                                                           "transparencyDown",
                                                           "privacyToggle",
                                                           "info",
                                                           "scrollUp",
                                                           "scrollDown",
                                                           "scrollLeft",
                                                           "scrollRight",
                                                           "diagramOrientationToggle"};

bool is_modifier(std::string_view piece) {
  return std::any_of(kModifiers.begin(), kModifiers.end(),
                     [&](std::string_view m) { return core::ascii_iequal(piece, m); });
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The shortest digits that read back as the same float, written out without an exponent
// (2, 0.5, 2.01, 10000000000): 1e30 is a 1 and 30 zeros, not the float's exact 31-digit value.
std::string number_text(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[64];
  // Without a precision, to_chars gives the shortest digits that read back as the same float. The
  // scientific form keeps digits and exponent apart, so the code below can place the point itself.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (ec != std::errc()) return fmt::format("{}", value);
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));  // "-1.25e+02"
  const bool negative = sci.starts_with('-');
  if (negative) sci.remove_prefix(1);
  const auto e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  // from_chars accepts a minus sign but not a plus sign, so a '+' after the 'e' has to be skipped.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
  // The decimal point goes after digit number exponent + 1.
  const int point = exponent + 1;
  std::string out = negative ? "-" : "";
  // The value is below 1, so zeros go between the point and the digits: 0.05 is "5e-02", which
  // gives point -1, one zero and "0.05".
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    // The digits end at or before the point, so zeros fill the gap: 1e10 has the single digit 1
    // and point 11, which adds ten zeros. With -125 the three digits meet point 3 and nothing is
    // added.
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    // The point falls inside the digits: 2.01 has digits "201" and point 1, which gives "2" and
    // "01" on either side.
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

template <std::size_t N>
void check_listed(std::vector<std::string>& problems, std::string_view what, const std::string& value,
                  const std::array<std::string_view, N>& list) {
  if (!listed(list, value))
    problems.push_back(fmt::format("Invalid {}: '{}'. Must be one of: {}", what, core::echoed(value), bracketed(list)));
}

void check_range(std::vector<std::string>& problems, std::string_view what, float value, float lo, float hi) {
  // Written as a negated "inside" test because comparisons with NaN are false; "value < lo ||
  // value > hi" would let NaN through. Both ends are allowed. A fontScale of 2.5 is reported as
  // "Invalid fontScale: 2.5. Must be between 0.5 and 2".
  if (!(value >= lo && value <= hi)) {
    problems.push_back(fmt::format("Invalid {}: {}. Must be between {} and {}", what, number_text(value),
                                   number_text(lo), number_text(hi)));
  }
}

void check_whole_range(std::vector<std::string>& problems, std::string_view what, std::uint32_t value, std::uint32_t lo,
                       std::uint32_t hi) {
  if (value < lo || value > hi) {
    problems.push_back(fmt::format("Invalid {}: {}. Must be between {} and {}", what, value, lo, hi));
  }
}

}  // namespace

// Accepts one or more modifiers followed by exactly one other key, joined by '+', with spaces
// around the pieces ignored. "Ctrl+Alt+W" and "ctrl + =" pass; "W" has no modifier and "Ctrl+Alt"
// has no key. The key itself can be any text that is not a modifier.
bool is_valid_hotkey_format(std::string_view binding) {
  const std::string whole(core::trim_unicode_space(binding));
  if (whole.empty()) return false;
  std::vector<std::string> pieces;
  // Splits at each '+' and keeps empty pieces, which the tests below then refuse: "Ctrl+" ends in
  // an empty key, and "Ctrl++" has an empty piece where a modifier must stand. A plus sign
  // therefore cannot be the key.
  for (std::size_t start = 0;;) {
    auto plus = whole.find('+', start);
    pieces.emplace_back(core::trim_unicode_space(
        std::string_view(whole).substr(start, plus == std::string::npos ? std::string::npos : plus - start)));
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  if (pieces.size() < 2) return false;
  // Covers all pieces but the last. The size test above guarantees at least one, so a lone key
  // cannot slip through.
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    if (!is_modifier(pieces[i])) return false;
  }
  return !pieces.back().empty() && !is_modifier(pieces.back());
}

std::vector<std::string> validate_settings(const Settings& s) {
  std::vector<std::string> problems;
  for (auto action : kCheckedActions) {
    // A name in kCheckedActions that actions() does not know yields an empty text here and is
    // reported as an invalid hotkey, so the two lists must agree.
    auto binding = hotkey_for_action(s.hotkeys, action).value_or(std::string());
    if (!is_valid_hotkey_format(binding)) {
      problems.push_back(
          fmt::format("Invalid hotkey format for {}: '{}'. Must contain modifiers (Ctrl, Alt, Shift, Meta) and a key",
                      action, core::echoed(binding)));
    }
  }
  check_listed(problems, "mode", s.ui.mode, kModes);
  check_listed(problems, "codingTheme", s.ui.codingTheme, kThemes);
  check_listed(problems, "designTheme", s.ui.designTheme, kThemes);
  check_range(problems, "fontScale", s.ui.fontScale, 0.5F, 2.0F);
  check_whole_range(problems, "transparencyStep", s.ui.transparencyStep, 0, 9);
  check_whole_range(problems, "currentTransparency", s.ui.currentTransparency, 0, 9);
  // The accepted ids come from the catalogue on each call, so a model that has left the catalogue
  // makes the document fail until another is chosen.
  auto ids = models::catalogue_model_ids();
  if (std::find(ids.begin(), ids.end(), s.llm.model) == ids.end()) {
    problems.push_back(
        fmt::format("Invalid model: '{}'. Must be one of: {}", core::echoed(s.llm.model), bracketed(ids)));
  }
  check_range(problems, "temperature", s.llm.temperature, 0.0F, 2.0F);
  // The upper limit equals the default of maxTokens, and limits are inclusive, so the default
  // document passes; lowering the limit alone would make it fail.
  check_whole_range(problems, "maxTokens", s.llm.maxTokens, 100, 32123);
  check_listed(problems, "design level", s.llm.designLevel, kDesignLevels);
  check_listed(problems, "coding verbosity", s.llm.codingVerbosity, kCodingVerbosities);
  check_listed(problems, "design verbosity", s.llm.designVerbosity, kDesignVerbosities);
  check_listed(problems, "diagram orientation", s.llm.diagramOrientation, kDiagramOrientations);
  return problems;
}

}  // namespace tindrel::settings
