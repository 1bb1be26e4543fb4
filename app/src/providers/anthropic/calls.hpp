#pragma once
// Anthropic's answers to the provider calls (providers/calls.hpp), over the Messages client.
#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "providers/calls.hpp"

namespace tindrel::providers::anthropic {

// "sk-ant-" first.
std::expected<void, std::string> check_key_format(std::string_view key);

// Only the first content block counts; the stop reason is not read.
std::expected<std::string, std::string> complete_answer(std::string_view key, const SchemaCall& call);

// The JSON object cut out of the streamed text.
StreamResult stream_answer(const std::string& key, const SchemaCall& call, const PieceCallback& on_piece,
                           std::size_t max_answer_bytes);

// HEAD of "/messages" on the public base.
void connection_warmup(std::string_view api_key);

// A one-token Messages request; a 400 answer accepts the key unless it names an invalid key.
std::expected<void, std::string> check_key(const std::string& key, const core::http::Client& client,
                                           const std::string& api_base, std::chrono::milliseconds timeout);

}  // namespace tindrel::providers::anthropic
