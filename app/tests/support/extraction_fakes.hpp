/*
 * Builds complete provider answers as JSON text and points the public API bases at one local fake.
 * FakeProviders has to exist before the code under test sends a request, since its constructor
 * does the redirecting. The k...Answer strings are inner payloads, and claude_answer and
 * openai_answer wrap such text in the outer envelope of their provider.
 */
#pragma once
// Shared by the extraction suites: a fake provider behind both public bases and answer bodies
// in each provider's wire form.
#include <string>

#include <nlohmann/json.hpp>

#include "fake_provider.hpp"
#include "providers/public_bases.hpp"

namespace tindrel::testing {

inline constexpr const char* kClaudePath = "/v1/messages";
inline constexpr const char* kOpenAiPath = "/v1/chat/completions";
// An 8-byte PNG signature.
inline constexpr const char* kPngDataUrl = "data:image/png;base64,iVBORw0KGgo=";

inline const std::string kProblemAnswer =
    R"({"problem_found":true,"title":"Two Sum","description":"Find two numbers.","constraints":["n >= 2"],)"
    R"("examples":[{"input":"[2,7], 9","output":"[0,1]"}],"test_cases":[],"missing_info":[],"inferred_parts":[]})";
// The J delimiter is needed because the text holds `)"` after print(1, which would end a plain
// R"(...)" literal there.
inline const std::string kDebugAnswer = R"J({"user_code":"print(1)","language":"python","stack_trace":null})J";
inline const std::string kEnhanceAnswer = R"({"current_diagram":"A -> B","diagram_format":"ASCII"})";

// A whole Messages answer whose content blocks hold these texts.
inline std::string claude_answer(const std::vector<std::string>& texts) {
  // Starting from an explicit array makes an empty `texts` give "content":[] where a
  // default-constructed value would give null.
  nlohmann::ordered_json blocks = nlohmann::ordered_json::array();
  for (const auto& t : texts) blocks.push_back({{"type", "text"}, {"text", t}});
  nlohmann::ordered_json a = {{"id", "msg_1"},
                              {"type", "message"},
                              {"role", "assistant"},
                              {"content", blocks},
                              {"model", "claude-x"},
                              {"stop_reason", "end_turn"},
                              {"usage", {{"input_tokens", 1}, {"output_tokens", 2}}}};
  return a.dump();
}

// A whole Chat Completions answer with one choice built from `message`.
inline std::string openai_answer(nlohmann::ordered_json message, const std::string& finish_reason = "stop") {
  nlohmann::ordered_json choices = nlohmann::ordered_json::array();
  // A null message leaves "choices":[], an answer without any choice. A role already present in
  // the message is kept, and one without gets "assistant".
  if (!message.is_null()) {
    if (!message.contains("role")) message["role"] = "assistant";
    choices.push_back({{"index", 0}, {"message", message}, {"finish_reason", finish_reason}});
  }
  nlohmann::ordered_json a = {
      {"id", "chatcmpl-1"}, {"object", "chat.completion"},
      {"created", 1},       {"model", "gpt-x"},
      {"choices", choices}, {"usage", {{"prompt_tokens", 1}, {"completion_tokens", 2}, {"total_tokens", 3}}}};
  return a.dump();
}
inline std::string openai_content(const std::string& content) { return openai_answer({{"content", content}}); }

struct FakeProviders {
  FakeProviders() {
    // `fake` is a member, so it is already constructed when this body runs and base_url() can be
    // used, although it is declared further down.
    providers::point_public_bases_at({fake.base_url() + "/v1", fake.base_url() + "/v1", fake.base_url()});
  }
  fake_provider::FakeProvider fake;
};

}  // namespace tindrel::testing
