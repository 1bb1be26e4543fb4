/*
 * Writes a chat request as compact JSON text. The helpers build the nested parts as ordered JSON,
 * which keeps keys in the order they are assigned, so the order of the statements is the order of
 * the bytes sent. Optional fields that are unset leave no key at all.
 */
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "tdrl_openai_client/wire.hpp"

namespace tdrl_openai_client {
namespace {

using ojson = nlohmann::ordered_json;

ojson part_json(const ContentPart& part) {
  ojson out = ojson::object();
  if (part.kind == ContentPart::Kind::Text) {
    out["type"] = "text";
    out["text"] = part.text;
  } else {
    out["type"] = "image_url";
    ojson url = ojson::object();
    url["url"] = part.image_url.url;
    if (part.image_url.detail) url["detail"] = *part.image_url.detail;
    out["image_url"] = std::move(url);
  }
  return out;
}

ojson message_json(const ChatMessage& message) {
  ojson out = ojson::object();
  out["role"] = message.role;
  // Plain text stays a JSON string; the other alternative, a list of parts, becomes an array.
  if (const auto* text = std::get_if<std::string>(&message.content)) {
    out["content"] = *text;
  } else {
    ojson parts = ojson::array();
    for (const auto& part : std::get<std::vector<ContentPart>>(message.content)) parts.push_back(part_json(part));
    out["content"] = std::move(parts);
  }
  return out;
}

ojson format_json(const ResponseFormat& format) {
  ojson out = ojson::object();
  switch (format.kind) {
    case ResponseFormat::Kind::Text: out["type"] = "text"; break;
    case ResponseFormat::Kind::JsonObject: out["type"] = "json_object"; break;
    case ResponseFormat::Kind::JsonSchema: {
      out["type"] = "json_schema";
      const auto& s = format.json_schema;
      ojson schema = ojson::object();
      schema["name"] = s.name;
      if (s.description) schema["description"] = *s.description;
      schema["schema"] = s.schema;
      if (s.strict) schema["strict"] = *s.strict;
      out["json_schema"] = std::move(schema);
      break;
    }
  }
  return out;
}

}  // namespace

// Widening 0.7f directly would print as 0.699999988079071. Going through its shortest decimal,
// "0.7", gives the double that prints as 0.7.
double shortest_double(float value) {
  if (!std::isfinite(value)) return static_cast<double>(value);
  char buf[32];
  // `to_chars` writes no terminator, so one byte is held back for the one `strtod` needs.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf - 1, value);
  *end = '\0';
  return std::strtod(buf, nullptr);
}

std::string write_request(const ChatCompletionRequest& r) {
  ojson out = ojson::object();
  out["model"] = r.model;
  ojson messages = ojson::array();
  for (const auto& m : r.messages) messages.push_back(message_json(m));
  out["messages"] = std::move(messages);
  out["stream"] = r.stream;
  if (r.temperature) out["temperature"] = shortest_double(*r.temperature);
  if (r.max_tokens) out["max_tokens"] = *r.max_tokens;
  if (r.max_completion_tokens) out["max_completion_tokens"] = *r.max_completion_tokens;
  if (r.top_p) out["top_p"] = shortest_double(*r.top_p);
  if (r.response_format) out["response_format"] = format_json(*r.response_format);
  // With `replace`, invalid UTF-8 in a message is substituted instead of making `dump` throw.
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tdrl_openai_client
