#pragma once
// OpenAI's answers to the provider calls (providers/calls.hpp), over the Chat Completions
// client of tdrl_openai_client.
#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "providers/calls.hpp"

namespace tindrel::providers::openai {

// The public API base, which the library keeps.
std::string public_api_base();
// For tests only.
void point_public_api_base_at(std::string base);

// "sk-" first, at least 20 bytes.
std::expected<void, std::string> check_key_format(std::string_view key);

// The first choice's content; a refusal or empty content is a failure.
std::expected<std::string, std::string> complete_answer(std::string_view key, const SchemaCall& call);

// The streamed text exactly as received.
StreamResult stream_answer(const std::string& key, const SchemaCall& call, const PieceCallback& on_piece,
                           std::size_t max_answer_bytes);

// GET of the model list on the public base; writes the library's debug record.
void connection_warmup(std::string_view api_key);

// GET of the model list.
std::expected<void, std::string> check_key(const std::string& key, const core::http::Client& client,
                                           const std::string& api_base, std::chrono::milliseconds timeout);

}  // namespace tindrel::providers::openai
