/*
 * Times one streamed answer by wrapping its piece callback. stream_llm_timed packs the provider
 * call into a closure for time_stream, which hands it a callback that notes the first piece's
 * delay and takes the total once the closure returns. A failed stream yields just its error,
 * without timings.
 */
#include "generation/timed_stream.hpp"

#include <atomic>
#include <cstdint>
#include <memory>

#include "models/provider.hpp"

namespace tindrel::generation {
namespace {

struct FirstToken {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::atomic<bool> seen{false};
  std::atomic<std::uint64_t> nanos{0};
};

}  // namespace

std::expected<TimedResponse, std::string> time_stream(const std::function<StreamResult(const PieceCallback&)>& stream) {
  // Shared ownership keeps this alive for a copy of the callback that outlasts the call.
  auto state = std::make_shared<FirstToken>();
  PieceCallback on_piece = [state](std::string_view) {
    // exchange returns the old value, so one piece alone gets past here, even if pieces arrive on
    // several threads.
    if (state->seen.exchange(true)) return;
    const auto elapsed = std::chrono::steady_clock::now() - state->start;
    state->nanos.store(
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
  };
  auto answer = stream(on_piece);
  if (!answer) return std::unexpected(std::move(answer.error()));
  const auto total = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                          state->start);
  // Stays 0 when the stream succeeds without delivering a piece.
  const auto ttft = std::chrono::nanoseconds(static_cast<std::int64_t>(state->nanos.load()));
  return TimedResponse{std::move(*answer), ttft, total};
}

std::expected<TimedResponse, std::string> stream_llm_timed(const std::string& api_key, const std::string& model_id,
                                                           const std::string& system, const std::string& user,
                                                           const std::string& schema_name,
                                                           nlohmann::ordered_json schema) {
  const providers::SchemaCall call{model_id, system, user, schema_name, std::move(schema), std::nullopt};
  // Captures by reference suffice, since time_stream runs the closure before it returns.
  return time_stream([&](const PieceCallback& on_piece) {
    return providers::stream_answer(models::provider_of(model_id), api_key, call, on_piece);
  });
}

}  // namespace tindrel::generation
