#pragma once
// A prompt template: a small TOML document holding the system text, optionally the user text,
// and the variables those texts use.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tindrel::prompts {

struct VariableDoc {
  std::string name;
  std::string description;
  bool required = false;
  std::optional<std::string> default_value;  // TOML key `default`; empty text is a real value
};

struct PromptMeta {
  std::string name;
  std::string description;
  std::vector<VariableDoc> variables;  // declaration order
};

struct SystemPrompt {
  std::string content;
};

struct UserPrompt {
  std::string content;
};

struct PromptTemplate {
  PromptMeta meta;
  SystemPrompt system;
  std::optional<UserPrompt> user;
};

struct PromptError {
  enum class Kind { ParseError, MissingVariable };
  Kind kind;
  std::string text;

  static PromptError parse_error(std::string text) { return {Kind::ParseError, std::move(text)}; }
  static PromptError missing_variable(std::string name) { return {Kind::MissingVariable, std::move(name)}; }

  // "Failed to parse prompt: ..." / "Missing required variable: ..."
  std::string message() const;
  // Variant name and the quoted text, e.g. ParseError("expected ..."); used where a built-in
  // template fails to read.
  std::string diagnostic() const;

  bool operator==(const PromptError&) const = default;
};

// Reads a template's TOML text. Unknown keys are skipped at every level; types are strict.
std::expected<PromptTemplate, PromptError> parse_prompt_template(std::string_view text);

}  // namespace tindrel::prompts
