#pragma once
// The user's settings document: hotkeys, interface, model and answers, privacy, export.
#include <cstdint>
#include <optional>
#include <string>

#include "settings/hotkeys.hpp"

namespace tindrel::settings {

struct UiSettings {
  std::string mode = "coding";
  std::string codingTheme = "GitHubDark";
  std::string designTheme = "Paper";
  float fontScale = 1.0F;
  std::uint8_t transparencyStep = 2;
  bool alwaysOnTop = true;
  std::uint8_t currentTransparency = 7;
  bool showStatusHUD = false;
  std::string codeTheme = "oneDark";
  std::string codeLanguage = "python";
  std::optional<std::int32_t> windowX;
  std::optional<std::int32_t> windowY;
  std::optional<std::uint32_t> windowWidth;
  std::optional<std::uint32_t> windowHeight;
  bool useNativeWayland = false;
  bool matchConsoleToAppTheme = false;
  std::string designCodeTheme = "oneLight";
  bool matchDesignConsoleToAppTheme = false;
  bool showButtonHints = true;

  bool operator==(const UiSettings&) const = default;
};

// `model` has no built-in default: it is the catalogue's default model (default_llm_settings).
struct LlmSettings {
  std::string model;
  float temperature = 0.2F;
  std::uint32_t maxTokens = 32123;
  std::string language = "English";
  std::string designLevel = "Senior";
  std::string codingVerbosity = "normal";
  std::string designVerbosity = "normal";
  std::string diagramOrientation = "TB";

  bool operator==(const LlmSettings&) const = default;
};

enum class RecordingDetectionMethod : std::uint8_t { Auto, Process, Disabled };

struct PrivacySettings {
  bool windowsExcludeFromCapture = true;
  bool autoOverlayOnRecording = true;
  bool redactToolEnabled = false;
  bool overlayDefaultEnabled = false;
  RecordingDetectionMethod recordingDetectionMethod = RecordingDetectionMethod::Auto;

  bool operator==(const PrivacySettings&) const = default;
};

struct ExportSettings {
  bool enableRtfExport = false;

  bool operator==(const ExportSettings&) const = default;
};

struct Settings {
  Hotkeys hotkeys;
  UiSettings ui;
  LlmSettings llm;
  PrivacySettings privacy;
  ExportSettings exportSettings;  // JSON key "export"

  bool operator==(const Settings&) const = default;
};

// LlmSettings with the catalogue's default model (loads the catalogue on first use).
LlmSettings default_llm_settings();

// The default document.
Settings default_settings();

}  // namespace tindrel::settings
