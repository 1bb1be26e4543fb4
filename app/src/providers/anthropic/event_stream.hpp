#pragma once
// The events of a streamed answer: the body is decoded as UTF-8 across pieces, cut into
// server-sent events at each blank line, and each recognised event is delivered as soon as
// its blank line has arrived.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/http/http.hpp"

namespace tindrel::providers::anthropic {

struct ClaudeStreamEvent {
  enum class Kind { MessageStart, ContentBlockStart, TextDelta, ContentBlockStop, MessageStop, Ping, Error };
  Kind kind = Kind::Ping;
  std::string text;         // MessageStart: the id; TextDelta: the text; Error: the message
  std::uint64_t index = 0;  // ContentBlockStart, TextDelta, ContentBlockStop
};

// Far above any real event; an unfinished event beyond it ends the stream with a failure.
inline constexpr std::size_t kMaxEventBytes = std::size_t{16} << 20;

// Text not yet cut into events.
class SseBuffer {
 public:
  explicit SseBuffer(std::size_t max_event_bytes = kMaxEventBytes) : max_event_bytes_(max_event_bytes) {}
  void append(std::string_view text) { text_.append(text); }
  // The next recognised event; events of other names and undecodable data are dropped.
  std::optional<ClaudeStreamEvent> parse_sse_event();
  // Whether the unfinished event has grown beyond the bound.
  bool oversized() const { return text_.size() - start_ > max_event_bytes_; }
  std::size_t max_event_bytes() const { return max_event_bytes_; }

 private:
  std::size_t max_event_bytes_;
  std::string text_;
  std::size_t start_ = 0;    // consumed prefix, dropped lazily
  std::size_t scanned_ = 0;  // no event ends before this point: each byte is searched once
};

class ClaudeEventStream {
 public:
  explicit ClaudeEventStream(core::http::Response response, std::size_t max_event_bytes = kMaxEventBytes)
      : response_(std::move(response)), buffer_(max_event_bytes) {}
  // The next event, or "Stream error: {}"; nullopt once the body has ended and no event is left.
  std::optional<std::expected<ClaudeStreamEvent, std::string>> next();

 private:
  std::optional<core::http::Response> response_;
  core::http::Utf8StreamDecoder decoder_;
  core::http::LineEndNormalizer line_ends_;
  SseBuffer buffer_;
};

}  // namespace tindrel::providers::anthropic
