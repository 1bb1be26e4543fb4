#pragma once
// One streamed answer under a JSON schema from either provider, with a callback for every text
// piece.
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tindrel::generation {

// Far above any real answer: a longer stream fails instead of filling memory. The calls take
// the bound as their last argument (tests give a small one).
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{16} << 20;

using PieceCallback = std::function<void(std::string_view)>;
using StreamResult = std::expected<std::string, std::string>;

// Streams a Messages answer; gives the JSON object cut out of the answer text.
StreamResult claude_stream_solution(const std::string& api_key, const std::string& model_id, const std::string& system,
                                    const std::string& user, nlohmann::ordered_json schema,
                                    const PieceCallback& on_piece, std::size_t max_answer_bytes = kMaxAnswerBytes);

// Streams a Chat Completions answer; gives the answer text exactly as streamed.
StreamResult openai_stream_solution(const std::string& api_key, const std::string& model_id, const std::string& system,
                                    const std::string& user, const std::string& schema_name,
                                    nlohmann::ordered_json schema, const PieceCallback& on_piece,
                                    std::size_t max_answer_bytes = kMaxAnswerBytes);

}  // namespace tindrel::generation
