#pragma once
// The records exchanged with the Chat Completions API. Requests are only written (compact
// JSON, keys in a fixed order, absent optionals left out); answers and stream chunks are only
// read, strictly: unknown keys skipped, a repeated key, a missing required key, a wrong type
// or an out-of-range integer refused, with the fault's line and column.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace tdrl_openai_client {

struct ImageUrl {
  std::string url;
  std::optional<std::string> detail;
};

struct ContentPart {
  enum class Kind { Text, ImageUrl };
  Kind kind = Kind::Text;
  std::string text;    // Text
  ImageUrl image_url;  // ImageUrl
};

// Plain text or a list of parts; the JSON type tells them apart.
using MessageContent = std::variant<std::string, std::vector<ContentPart>>;

struct ChatMessage {
  std::string role;
  MessageContent content;
};

struct JsonSchemaFormat {
  std::string name;
  std::optional<std::string> description;
  nlohmann::ordered_json schema;
  std::optional<bool> strict;
};

struct ResponseFormat {
  enum class Kind { Text, JsonObject, JsonSchema };
  Kind kind = Kind::Text;
  JsonSchemaFormat json_schema;  // JsonSchema
};

struct ChatCompletionRequest {
  std::string model;
  std::vector<ChatMessage> messages;
  bool stream = false;
  std::optional<float> temperature;
  std::optional<std::uint32_t> max_tokens;
  std::optional<std::uint32_t> max_completion_tokens;
  std::optional<float> top_p;
  std::optional<ResponseFormat> response_format;
};

std::string write_request(const ChatCompletionRequest& request);

struct Usage {
  std::uint32_t prompt_tokens = 0;
  std::uint32_t completion_tokens = 0;
  std::uint32_t total_tokens = 0;
};

struct ResponseMessage {
  std::string role;
  std::string content;  // absent or null: empty
  std::optional<std::string> refusal;
};

struct Choice {
  std::uint32_t index = 0;
  ResponseMessage message;
  std::string finish_reason;
};

struct ChatCompletionResponse {
  std::string id;
  std::string object;
  std::uint64_t created = 0;
  std::string model;
  std::vector<Choice> choices;
  Usage usage;
};

struct Delta {
  std::optional<std::string> role;
  std::optional<std::string> content;
};

struct StreamChoice {
  std::uint32_t index = 0;
  Delta delta;
  std::optional<std::string> finish_reason;
};

struct StreamChunk {
  std::string id;
  std::string object;
  std::uint64_t created = 0;
  std::string model;
  std::vector<StreamChoice> choices;
};

std::expected<ChatCompletionResponse, std::string> read_response(std::string_view text);
std::expected<StreamChunk, std::string> read_stream_chunk(std::string_view text);

// Shortest decimal of a 32-bit float as the double that JSON writers print the same way.
double shortest_double(float value);

}  // namespace tdrl_openai_client
