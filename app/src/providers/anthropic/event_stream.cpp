#include "providers/anthropic/event_stream.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "providers/anthropic/wire.hpp"

namespace tindrel::providers::anthropic {
namespace {

using Kind = ClaudeStreamEvent::Kind;

std::optional<ClaudeStreamEvent> event_of(std::string_view name, std::string_view data) {
  namespace json = core::json;
  if (name == "message_start") {
    auto r = json::read_text<SseMessageStart>(data);
    if (r) return ClaudeStreamEvent{Kind::MessageStart, std::move(r->message.id), 0};
  } else if (name == "content_block_start") {
    auto r = json::read_text<SseContentBlockStart>(data);
    if (r) return ClaudeStreamEvent{Kind::ContentBlockStart, {}, r->index};
  } else if (name == "content_block_delta") {
    auto r = json::read_text<SseContentBlockDelta>(data);
    if (r && r->delta.type == "text_delta")
      return ClaudeStreamEvent{Kind::TextDelta, std::move(r->delta.text), r->index};
  } else if (name == "content_block_stop") {
    auto r = json::read_text<SseContentBlockStop>(data);
    if (r) return ClaudeStreamEvent{Kind::ContentBlockStop, {}, r->index};
  } else if (name == "message_stop") {
    return ClaudeStreamEvent{Kind::MessageStop, {}, 0};
  } else if (name == "ping") {
    return ClaudeStreamEvent{Kind::Ping, {}, 0};
  } else if (name == "error") {
    auto r = json::read_text<SseError>(data);
    return ClaudeStreamEvent{Kind::Error, r ? std::move(r->error.message) : std::string("Unknown error"), 0};
  }
  return std::nullopt;
}

}  // namespace

std::optional<ClaudeStreamEvent> SseBuffer::parse_sse_event() {
  while (true) {
    std::size_t end = text_.find("\n\n", std::max(start_, scanned_));
    if (end == std::string::npos) {
      // Keep only the unfinished event.
      text_.erase(0, start_);
      start_ = 0;
      scanned_ = text_.empty() ? 0 : text_.size() - 1;
      return std::nullopt;
    }
    std::string_view block(text_.data() + start_, end - start_);
    start_ = scanned_ = end + 2;
    std::string_view name, data;
    while (!block.empty()) {
      auto nl = block.find('\n');
      std::string_view line = block.substr(0, nl);
      block = nl == std::string_view::npos ? std::string_view() : block.substr(nl + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (line.starts_with("event: "))
        name = line.substr(7);
      else if (line.starts_with("data: "))
        data = line.substr(6);
    }
    if (auto event = event_of(name, data)) return event;
  }
}

std::optional<std::expected<ClaudeStreamEvent, std::string>> ClaudeEventStream::next() {
  while (true) {
    if (auto event = buffer_.parse_sse_event()) return std::move(*event);
    if (!response_) return std::nullopt;
    auto piece = response_->next_chunk();
    if (!piece) {
      response_.reset();
      return std::unexpected(fmt::format("Stream error: {}", piece.error().text));
    }
    if (!*piece) {
      response_.reset();  // the end: only complete events remain to be taken
      continue;
    }
    buffer_.append(line_ends_.normalize(decoder_.decode(**piece)));
    if (buffer_.oversized()) {
      response_.reset();
      return std::unexpected(
          fmt::format("Stream error: a stream event exceeds {}", core::http::size_text(buffer_.max_event_bytes())));
    }
  }
}

}  // namespace tindrel::providers::anthropic
