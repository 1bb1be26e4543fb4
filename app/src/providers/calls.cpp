/*
 * Sends each provider-neutral call to the matching function of the chosen provider. Every public
 * function asks calls_of for the provider's row of function pointers and forwards its arguments,
 * so the provider is chosen in one place. The rows are constant and no state is kept between
 * calls; results and error texts come back unchanged.
 */
#include "providers/calls.hpp"

#include "providers/anthropic/calls.hpp"
#include "providers/openai/calls.hpp"

namespace tindrel::providers {
namespace {

// One provider's answers to the calls, a row of the table below.
struct ProviderCalls {
  std::expected<void, std::string> (*check_key_format)(std::string_view key);
  std::expected<std::string, std::string> (*complete_answer)(std::string_view key, const SchemaCall& call);
  StreamResult (*stream_answer)(const std::string& key, const SchemaCall& call, const PieceCallback& on_piece,
                                std::size_t max_answer_bytes);
  void (*connection_warmup)(std::string_view api_key);
  std::expected<void, std::string> (*check_key)(const std::string& key, const core::http::Client& client,
                                                const std::string& api_base, std::chrono::milliseconds timeout);
};

// Claude gets the Anthropic row and every other value the OpenAI row, so a new enum value would
// use OpenAI until a case is added here. The entries of a row follow the order of the fields in
// ProviderCalls; the five signatures all differ, so a swapped pair does not compile.
const ProviderCalls& calls_of(Provider provider) {
  static const ProviderCalls kOpenAi{&openai::check_key_format, &openai::complete_answer, &openai::stream_answer,
                                     &openai::connection_warmup, &openai::check_key};
  static const ProviderCalls kAnthropic{&anthropic::check_key_format, &anthropic::complete_answer,
                                        &anthropic::stream_answer, &anthropic::connection_warmup,
                                        &anthropic::check_key};
  return provider == Provider::Claude ? kAnthropic : kOpenAi;
}

}  // namespace

std::expected<void, std::string> check_key_format(Provider provider, std::string_view key) {
  return calls_of(provider).check_key_format(key);
}

std::expected<std::string, std::string> complete_answer(Provider provider, std::string_view key,
                                                        const SchemaCall& call) {
  return calls_of(provider).complete_answer(key, call);
}

StreamResult stream_answer(Provider provider, const std::string& key, const SchemaCall& call,
                           const PieceCallback& on_piece, std::size_t max_answer_bytes) {
  return calls_of(provider).stream_answer(key, call, on_piece, max_answer_bytes);
}

// api_key is owned by this call, so the view handed on stays valid until the provider's function
// returns, even if the caller's own string is gone by then.
void connection_warmup(Provider provider, std::string api_key) { calls_of(provider).connection_warmup(api_key); }

std::expected<void, std::string> check_key(Provider provider, const std::string& key, const core::http::Client& client,
                                           const std::string& api_base, std::chrono::milliseconds timeout) {
  return calls_of(provider).check_key(key, client, api_base, timeout);
}

}  // namespace tindrel::providers
