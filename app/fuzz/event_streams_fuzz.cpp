// Fuzz target for both providers' event-stream readers. Besides not crashing, a stream must give
// the same events however it is cut into pieces: whole, and cut at two places the input picks.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/http/http.hpp"
#include "providers/anthropic/event_stream.hpp"
#include "tdrl_openai_client/client.hpp"

namespace {

namespace cc = tindrel::providers::anthropic;
namespace oa = tdrl_openai_client;

// Swaps the cuts into order first, so any two positions up to the text's length work: on 10 bytes,
// 7 and 3 give bytes 0-2, 3-6 and 7-9. Equal cuts or a cut at an end leave an empty piece, which
// the readers must also take.
std::vector<std::string_view> pieces_of(std::string_view text, std::size_t a, std::size_t b) {
  if (a > b) std::swap(a, b);
  return {text.substr(0, a), text.substr(a, b - a), text.substr(b)};
}

// The buffer and the line-end state live across pieces, so an event split by a cut is finished by
// a later piece. Kind, index and text all enter the comparison.
std::vector<std::string> claude_events(const std::vector<std::string_view>& pieces) {
  cc::SseBuffer buffer;
  tindrel::core::http::LineEndNormalizer ends;
  std::vector<std::string> out;
  for (auto piece : pieces) {
    buffer.append(ends.normalize(piece));
    while (auto e = buffer.parse_sse_event()) {
      out.push_back(std::to_string(static_cast<int>(e->kind)) + ":" + std::to_string(e->index) + ":" + e->text);
    }
  }
  return out;
}

std::vector<std::string> openai_events(const std::vector<std::string_view>& pieces) {
  std::string buffer;
  oa::http::LineEndNormalizer ends;
  std::vector<std::expected<oa::StreamChunk, oa::ClientError>> items;
  for (auto piece : pieces) {
    // A failed read ends the loop, but items gathered before it still count.
    if (!oa::parse_sse_chunks(buffer, ends.normalize(piece), items)) break;
  }
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item ? "chunk" : "error:" + item.error().text());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The modulus is size + 1 so that a cut may fall after the last byte: with 4 bytes and a first
  // byte of 123, the cut is at 3.
  const std::size_t a = size ? data[0] % (size + 1) : 0;
  const std::size_t b = size > 1 ? data[size - 1] % (size + 1) : size;
  const auto whole = std::vector<std::string_view>{text};
  const auto cut = pieces_of(text, a, b);
  if (claude_events(whole) != claude_events(cut)) std::abort();
  if (openai_events(whole) != openai_events(cut)) std::abort();
  return 0;
}
