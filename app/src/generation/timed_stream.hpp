#pragma once
// The timed form of one streamed answer: time to the first piece and the whole call.
#include <chrono>
#include <expected>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "providers/calls.hpp"

namespace tindrel::generation {

using providers::PieceCallback;
using providers::StreamResult;

struct TimedResponse {
  std::string text;
  std::chrono::nanoseconds ttft{};
  std::chrono::nanoseconds total{};
};

// Runs `stream` with a callback that records the first piece; the clock starts first.
std::expected<TimedResponse, std::string> time_stream(const std::function<StreamResult(const PieceCallback&)>& stream);

// The model id picks the provider: "claude-" ids go to Anthropic, all others to OpenAI.
std::expected<TimedResponse, std::string> stream_llm_timed(const std::string& api_key, const std::string& model_id,
                                                           const std::string& system, const std::string& user,
                                                           const std::string& schema_name,
                                                           nlohmann::ordered_json schema);

}  // namespace tindrel::generation
