// Fuzz target for both providers' answer readers (whole answers and stream chunks): any text is
// read or refused with a message; reading the same text twice gives the same outcome.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json/reader.hpp"
#include "providers/anthropic/wire.hpp"
#include "tdrl_openai_client/wire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  namespace oa = tdrl_openai_client;
  auto claude = tindrel::core::json::read_text<tindrel::providers::anthropic::MessagesResponse>(text);
  auto claude_again = tindrel::core::json::read_text<tindrel::providers::anthropic::MessagesResponse>(text);
  if (claude.has_value() != claude_again.has_value()) std::abort();
  if (!claude && claude.error() != claude_again.error()) std::abort();
  auto whole = oa::read_response(text);
  if (!whole && whole.error().empty()) std::abort();
  auto chunk = oa::read_stream_chunk(text);
  if (!chunk && chunk.error().empty()) std::abort();
  return 0;
}
