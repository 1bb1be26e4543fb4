#pragma once
// What extraction, generation and the key commands ask of a model's provider, whichever it is:
// the key's form, one whole answer, one streamed answer, the warm-up and the key check. Each
// provider answers them in its own folder (anthropic/, openai/), where its addresses, headers,
// bodies and events are written; calls.cpp picks the folder by provider. Adding a provider is
// one folder and one row there.
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/http/http.hpp"
#include "models/provider.hpp"

namespace tindrel::providers {

using models::Provider;

// Far above any real answer: a longer stream fails instead of filling memory. The streamed
// calls take the bound as their last argument (tests give a small one).
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{16} << 20;
inline constexpr std::chrono::milliseconds kKeyCheckTimeout{10'000};

using PieceCallback = std::function<void(std::string_view)>;
using StreamResult = std::expected<std::string, std::string>;

// A checked screenshot: Base64 (standard alphabet, padded) and its media type.
struct Picture {
  std::string_view base64;
  std::string_view media_type;
};

// One request for an answer under a JSON schema.
struct SchemaCall {
  std::string model;
  std::string system;
  std::string user;
  std::string schema_name;  // the response format's name, where the provider names one
  nlohmann::ordered_json schema;
  std::optional<Picture> picture;  // whole answers only
};

// The form a key must have before any request is made with it (the extraction's first step).
std::expected<void, std::string> check_key_format(Provider provider, std::string_view key);

// The answer text of one request at temperature 0 (extraction); only the provider's answer
// checks, no reading of the text.
std::expected<std::string, std::string> complete_answer(Provider provider, std::string_view key,
                                                        const SchemaCall& call);

// One streamed answer at temperature 0.7 (generation), `on_piece` called with every text piece
// after it is appended. Anthropic: the JSON object cut out of the streamed text; OpenAI: the
// streamed text exactly as received.
StreamResult stream_answer(Provider provider, const std::string& key, const SchemaCall& call,
                           const PieceCallback& on_piece, std::size_t max_answer_bytes = kMaxAnswerBytes);

// One warm-up request to the provider's public base through the pool its calls use; only logs.
void connection_warmup(Provider provider, std::string api_key);

// Checks a typed key before it is saved: its form first, then one cheap authenticated request
// to `api_base` (ending in "/v1"). Stores, logs and returns nothing of the key. Success, or the
// message for the user.
std::expected<void, std::string> check_key(Provider provider, const std::string& key, const core::http::Client& client,
                                           const std::string& api_base,
                                           std::chrono::milliseconds timeout = kKeyCheckTimeout);

}  // namespace tindrel::providers
