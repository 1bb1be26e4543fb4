#pragma once
// Key resolution for code that sends provider requests (extraction, generation, warm-up).
// The key returned is the full secret: pass it to the request, never log, store or show it.
// Each call reads the credential store, the encrypted file and the environment on the calling
// thread (one key derivation when the file is read), so call it per request, off the UI thread
// where possible.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tindrel::credentials {

// The Anthropic key, or "No Claude API key found. Add your own key in Settings…".
std::expected<std::string, std::string> resolve_claude_key_sync();
// The OpenAI key, or "No OpenAI API key found. Add your own key in Settings…".
std::expected<std::string, std::string> resolve_openai_key_sync();

// The key of a model's provider ("claude-…" ids: Anthropic; all others: OpenAI), or nothing.
std::optional<std::string> key_for_model(std::string_view model_id);

}  // namespace tindrel::credentials
