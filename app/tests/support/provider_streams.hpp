/*
 * Builds complete server-sent event streams as single strings, from a list of text pieces. Each
 * builder frames its events through the fake provider's helpers and adds the opening and closing
 * events around the pieces. Text goes through the JSON library, so quotes and line breaks in a
 * piece are escaped and cannot break the framing.
 */
#pragma once
// Event streams in the two providers' formats, for tests against the fake provider.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_provider.hpp"

namespace tindrel::testing {

// An Anthropic Messages stream with one text block made of `pieces`.
inline std::string claude_stream(const std::vector<std::string>& pieces) {
  using nlohmann::json;
  std::string s = fake_provider::sse_event(
      "message_start",
      R"({"type":"message_start","message":{"id":"msg_1","type":"message","role":"assistant","content":[],"model":"m","usage":{"input_tokens":1,"output_tokens":1}}})");
  s += fake_provider::sse_event(
      "content_block_start", R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})");
  s += fake_provider::sse_event("ping", R"({"type":"ping"})");
  // One delta per piece, all for block 0, which was opened above and is closed below. With no
  // pieces the block opens and closes empty.
  for (const auto& p : pieces) {
    s += fake_provider::sse_event(
        "content_block_delta",
        json{{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", p}}}}.dump());
  }
  s += fake_provider::sse_event("content_block_stop", R"({"type":"content_block_stop","index":0})");
  s += fake_provider::sse_event(
      "message_delta", R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":5}})");
  s += fake_provider::sse_event("message_stop", R"({"type":"message_stop"})");
  return s;
}

// Gives a single event with a fixed error type and no message events around it, so a caller can
// send it alone or after part of a stream.
inline std::string claude_error_event(const std::string& message) {
  return fake_provider::sse_event(
      "error",
      nlohmann::json{{"type", "error"}, {"error", {{"type", "overloaded_error"}, {"message", message}}}}.dump());
}

// An OpenAI chunk stream: a first chunk with the role and empty content, then one per piece.
inline std::string openai_stream(const std::vector<std::string>& pieces, bool role_chunk = true) {
  using nlohmann::json;
  // Wraps a delta as the only choice of a chunk. finish_reason is null in each one, the last
  // included, so [DONE] is what marks the end.
  auto chunk = [](json delta) {
    return fake_provider::sse_data(
        json{{"id", "c1"},
             {"object", "chat.completion.chunk"},
             {"created", 1},
             {"model", "m"},
             {"choices", json::array({{{"index", 0}, {"delta", delta}, {"finish_reason", nullptr}}})}}
            .dump());
  };
  std::string s;
  if (role_chunk) s += chunk({{"role", "assistant"}, {"content", ""}});
  for (const auto& p : pieces) s += chunk({{"content", p}});
  // The closing chunk needs an explicit empty object, since a default json value would be written
  // as null.
  s += chunk(json::object());
  s += fake_provider::sse_data("[DONE]");
  return s;
}

}  // namespace tindrel::testing
