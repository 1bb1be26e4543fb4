#pragma once
// One streamed answer under a JSON schema, timed: time to the first text piece and the whole
// call. The timing wraps the provider's streaming function and nothing else.
#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tindrel::generation {

struct TimedResponse {
  std::string text;
  std::chrono::nanoseconds ttft{};
  std::chrono::nanoseconds total{};
};

using PieceCallback = std::function<void(std::string_view)>;
using StreamResult = std::expected<std::string, std::string>;

// Runs `stream` with a callback that records the first piece; the clock starts first.
std::expected<TimedResponse, std::string> time_stream(const std::function<StreamResult(const PieceCallback&)>& stream);

}  // namespace tindrel::generation
