/*
 * Plain structs carry the data, and the specialisations in tdrl_json tell the JSON layer how to
 * fill them. A caller fills the request structs and hands them to write_request. Most of the
 * answer and event structs have a Record that pairs JSON keys with members, and a nested struct is
 * described by a Record of its own. ResponseContent has a hand-written Decode instead, because its
 * tag is checked but not stored.
 */
#pragma once
// The records exchanged with the Anthropic Messages API: the request (written only) and the
// whole answer and stream event data (read only, through the strict JSON layer).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/reader.hpp"

namespace tindrel::providers::anthropic {

// kind decides which members count: block_json reads only text for Text, and only media_type and
// data for Image. A default block is a Text block with empty text.
struct ClaudeContentBlock {
  enum class Kind { Text, Image };
  Kind kind = Kind::Text;
  std::string text;        // Text
  std::string media_type;  // Image
  std::string data;        // Image: Base64 of the bytes
};

struct ClaudeMessage {
  std::string role;
  std::vector<ClaudeContentBlock> content;
};

struct OutputFormat {
  std::string type;
  // ordered_json keeps the schema's keys in the order they were inserted, where plain
  // nlohmann::json would sort them by name.
  nlohmann::ordered_json schema;
};

struct OutputConfig {
  OutputFormat format;
};

// Members that are not optional are written whatever they hold, so max_tokens left alone goes out
// as 0. An unset optional leaves its key out, whereas stream set to false is written as false.
struct MessagesRequest {
  std::string model;
  std::uint32_t max_tokens = 0;
  std::optional<float> temperature;
  std::optional<std::string> system;
  std::vector<ClaudeMessage> messages;
  std::optional<bool> stream;
  std::optional<OutputConfig> output_config;
};

std::string write_request(const MessagesRequest& request);

struct ResponseContent {
  std::string text;  // the one kind, "text"
};

struct Usage {
  std::uint32_t input_tokens = 0;
  std::uint32_t output_tokens = 0;
};

struct MessagesResponse {
  std::string id;
  std::string role;
  std::vector<ResponseContent> content;
  std::string model;
  // The one member whose Record entry is not required, so code that reads it must handle the empty
  // case.
  std::optional<std::string> stop_reason;
  Usage usage;
};

struct SseMessage {
  std::string id;
};
struct SseMessageStart {
  SseMessage message;
};
// index numbers the content block within the message; the delta and stop events of that block
// carry the same index, which is how they are matched.
struct SseContentBlockStart {
  std::uint64_t index = 0;
};
// One struct takes deltas of different kinds: a delta with text need not have partial_json, and
// the reverse. An empty string does not tell an absent key from an empty one, so the kind has to
// be read from type.
struct SseDelta {
  std::string type;
  std::string text;
  std::string partial_json;
};
struct SseContentBlockDelta {
  std::uint64_t index = 0;
  SseDelta delta;
};
struct SseContentBlockStop {
  std::uint64_t index = 0;
};
struct SseErrorDetail {
  std::string message;
};
struct SseError {
  SseErrorDetail error;
};

}  // namespace tindrel::providers::anthropic

namespace tdrl_json {

namespace cc = tindrel::providers::anthropic;

// A content block is tagged by "type" wherever it stands; "text" is the only kind.
template <>
struct Decode<cc::ResponseContent> {
  // As a full specialisation this must be declared before any use that would instantiate Decode
  // for the type, such as reading the content vector of MessagesResponse.
  static Result<cc::ResponseContent> read(Reader& r);
};

// Each entry ties a JSON key to a member pointer. The key is a string of its own, so renaming a
// member does not change what is read from the wire.
template <>
struct Record<cc::Usage> {
  static constexpr std::string_view name = "Usage";
  static constexpr auto fields = std::make_tuple(required("input_tokens", &cc::Usage::input_tokens),
                                                 required("output_tokens", &cc::Usage::output_tokens));
};
template <>
struct Record<cc::MessagesResponse> {
  static constexpr std::string_view name = "MessagesResponse";
  static constexpr auto fields = std::make_tuple(
      required("id", &cc::MessagesResponse::id), required("role", &cc::MessagesResponse::role),
      required("content", &cc::MessagesResponse::content), required("model", &cc::MessagesResponse::model),
      optional("stop_reason", &cc::MessagesResponse::stop_reason), required("usage", &cc::MessagesResponse::usage));
};
template <>
struct Record<cc::SseMessage> {
  static constexpr std::string_view name = "SseMessage";
  static constexpr auto fields = std::make_tuple(required("id", &cc::SseMessage::id));
};
template <>
struct Record<cc::SseMessageStart> {
  static constexpr std::string_view name = "SseMessageStart";
  static constexpr auto fields = std::make_tuple(required("message", &cc::SseMessageStart::message));
};
template <>
struct Record<cc::SseContentBlockStart> {
  static constexpr std::string_view name = "SseContentBlockStart";
  static constexpr auto fields = std::make_tuple(required("index", &cc::SseContentBlockStart::index));
};
template <>
struct Record<cc::SseDelta> {
  static constexpr std::string_view name = "SseDelta";
  static constexpr auto fields = std::make_tuple(required("type", &cc::SseDelta::type),
                                                 defaulted("text", &cc::SseDelta::text),
                                                 defaulted("partial_json", &cc::SseDelta::partial_json));
};
template <>
struct Record<cc::SseContentBlockDelta> {
  static constexpr std::string_view name = "SseContentBlockDelta";
  static constexpr auto fields = std::make_tuple(required("index", &cc::SseContentBlockDelta::index),
                                                 required("delta", &cc::SseContentBlockDelta::delta));
};
template <>
struct Record<cc::SseContentBlockStop> {
  static constexpr std::string_view name = "SseContentBlockStop";
  static constexpr auto fields = std::make_tuple(required("index", &cc::SseContentBlockStop::index));
};
template <>
struct Record<cc::SseErrorDetail> {
  static constexpr std::string_view name = "SseErrorDetail";
  static constexpr auto fields = std::make_tuple(required("message", &cc::SseErrorDetail::message));
};
template <>
struct Record<cc::SseError> {
  static constexpr std::string_view name = "SseError";
  static constexpr auto fields = std::make_tuple(required("error", &cc::SseError::error));
};

}  // namespace tdrl_json
