/*
 * Maps the settings structs to JSON through compile-time tables: a Record pairs keys with pointers
 * to members, and a Variants pairs texts with enum values. The Settings table leads to the nested
 * ones through the types of its members. Code that instantiates the reader or writer for these
 * types must see the specializations first, so it has to include this header. A member added to a
 * struct stays out of the JSON until it gets a row here.
 */
#pragma once
// The settings document as JSON: the field tables that both reading paths and the writer use,
// and the entry points of the two reading paths and the two written forms.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json/reader.hpp"
#include "models/queries.hpp"
#include "settings/document.hpp"

namespace tindrel::settings {

// settings.json text: faults carry " at line L column C"; a key given twice fails.
core::json::Result<Settings> decode_settings_text(std::string_view text);

// The already parsed `settings` argument of a command: faults carry no position.
core::json::Result<Settings> decode_settings_value(const nlohmann::json& value);

// Builds the tree that both written forms dump; ordered_json keeps keys in insertion order instead
// of sorting them.
nlohmann::ordered_json to_json(const Settings& settings);

// File form: two-space indentation, no newline at the end.
std::string write_pretty(const Settings& settings);

// Command form: no whitespace between tokens.
std::string write_compact(const Settings& settings);

}  // namespace tindrel::settings

namespace tdrl_json {

// The main keys repeat the names in actions(), which double as JSON keys, so renaming an action
// means changing both tables.
template <>
struct Record<tindrel::settings::Hotkeys> {
  using H = tindrel::settings::Hotkeys;
  static constexpr std::string_view name = "Hotkeys";
  // Only modeToggle and info must be present; the other rows may be absent and then keep the
  // initializers of Hotkeys. also() gives a row a second key, so a document with "help" and no
  // "info" still supplies that binding.
  static constexpr auto fields = std::make_tuple(
      defaulted("captureWindow", &H::captureWindow).also("capturePicker"), defaulted("captureFull", &H::captureFull),
      defaulted("captureClipboard", &H::captureClipboard), required("modeToggle", &H::modeToggle),
      defaulted("debug", &H::debug), defaulted("enhance", &H::enhance), defaulted("reset", &H::reset),
      defaulted("fontUp", &H::fontUp), defaulted("fontDown", &H::fontDown),
      defaulted("transparencyUp", &H::transparencyUp), defaulted("transparencyDown", &H::transparencyDown),
      defaulted("privacyToggle", &H::privacyToggle), required("info", &H::info).also("help"),
      defaulted("scrollUp", &H::scrollUp), defaulted("scrollDown", &H::scrollDown),
      defaulted("scrollLeft", &H::scrollLeft), defaulted("scrollRight", &H::scrollRight),
      defaulted("moveWindowLeft", &H::moveWindowLeft), defaulted("moveWindowRight", &H::moveWindowRight),
      defaulted("moveWindowUp", &H::moveWindowUp), defaulted("moveWindowDown", &H::moveWindowDown),
      defaulted("quit", &H::quit), defaulted("diagramOrientationToggle", &H::diagramOrientationToggle));
};

// The window fields are optional values but, like every field here, may be left out of both
// forms.
template <>
struct Record<tindrel::settings::UiSettings> {
  using U = tindrel::settings::UiSettings;
  static constexpr std::string_view name = "UiSettings";
  // The rows settle keys and types only. Narrower limits, such as 0 to 9 for transparencyStep or
  // the list of theme names, are tested by validate_settings() before a save.
  static constexpr auto fields = std::make_tuple(
      defaulted("mode", &U::mode), defaulted("codingTheme", &U::codingTheme).also("theme"),
      defaulted("designTheme", &U::designTheme), defaulted("fontScale", &U::fontScale),
      defaulted("transparencyStep", &U::transparencyStep), defaulted("alwaysOnTop", &U::alwaysOnTop),
      defaulted("currentTransparency", &U::currentTransparency), defaulted("showStatusHUD", &U::showStatusHUD),
      defaulted("codeTheme", &U::codeTheme), defaulted("codeLanguage", &U::codeLanguage),
      defaulted("windowX", &U::windowX), defaulted("windowY", &U::windowY), defaulted("windowWidth", &U::windowWidth),
      defaulted("windowHeight", &U::windowHeight), defaulted("useNativeWayland", &U::useNativeWayland),
      defaulted("matchConsoleToAppTheme", &U::matchConsoleToAppTheme),
      defaulted("designCodeTheme", &U::designCodeTheme),
      defaulted("matchDesignConsoleToAppTheme", &U::matchDesignConsoleToAppTheme),
      defaulted("showButtonHints", &U::showButtonHints));
};

template <>
struct Record<tindrel::settings::LlmSettings> {
  using L = tindrel::settings::LlmSettings;
  static constexpr std::string_view name = "LlmSettings";
  // The model row carries its own default because the member initializer of LlmSettings::model is
  // empty. The unary plus turns the lambda into a plain function pointer, which lets the table
  // stay constexpr while the catalogue is asked only when the function is called.
  static constexpr auto fields = std::make_tuple(
      defaulted(
          "model", &L::model, +[] { return tindrel::models::default_model_id(); }),
      defaulted("temperature", &L::temperature), defaulted("maxTokens", &L::maxTokens),
      defaulted("language", &L::language), defaulted("designLevel", &L::designLevel),
      defaulted("codingVerbosity", &L::codingVerbosity), defaulted("designVerbosity", &L::designVerbosity),
      defaulted("diagramOrientation", &L::diagramOrientation).also("diagramDirection"));
};

template <>
struct Variants<tindrel::settings::RecordingDetectionMethod> {
  using M = tindrel::settings::RecordingDetectionMethod;
  // The array size is spelled out, so a new enumerator needs both a row and a larger count;
  // without a row it has no text form.
  static constexpr std::array<std::pair<std::string_view, M>, 3> values{
      {{"auto", M::Auto}, {"process", M::Process}, {"disabled", M::Disabled}}};
};

template <>
struct Record<tindrel::settings::PrivacySettings> {
  using P = tindrel::settings::PrivacySettings;
  static constexpr std::string_view name = "PrivacySettings";
  // The recordingDetectionMethod row relies on the Variants table above for its text; the other
  // four rows are plain booleans.
  static constexpr auto fields = std::make_tuple(defaulted("windowsExcludeFromCapture", &P::windowsExcludeFromCapture),
                                                 defaulted("autoOverlayOnRecording", &P::autoOverlayOnRecording),
                                                 defaulted("redactToolEnabled", &P::redactToolEnabled),
                                                 defaulted("overlayDefaultEnabled", &P::overlayDefaultEnabled),
                                                 defaulted("recordingDetectionMethod", &P::recordingDetectionMethod));
};

template <>
struct Record<tindrel::settings::ExportSettings> {
  static constexpr std::string_view name = "ExportSettings";
  static constexpr auto fields = std::make_tuple(
      defaulted("enableRtfExport", &tindrel::settings::ExportSettings::enableRtfExport));
};

template <>
struct Record<tindrel::settings::Settings> {
  using S = tindrel::settings::Settings;
  static constexpr std::string_view name = "Settings";
  // Four sections must be present even when they are empty: "ui": {} is filled with defaults,
  // while a document without "ui" is refused. An empty "hotkeys" is not enough, since two of its
  // own rows are required. The member is called exportSettings because export is a C++ keyword.
  static constexpr auto fields = std::make_tuple(required("hotkeys", &S::hotkeys), required("ui", &S::ui),
                                                 required("llm", &S::llm), required("privacy", &S::privacy),
                                                 defaulted("export", &S::exportSettings));
};

}  // namespace tdrl_json
