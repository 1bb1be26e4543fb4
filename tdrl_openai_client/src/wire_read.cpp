#include <limits>

#include "strict_json.hpp"
#include "tdrl_openai_client/wire.hpp"

namespace tdrl_openai_client {
namespace {

using strict::Object;
using strict::Result;

constexpr std::uint64_t kU32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kU64 = std::numeric_limits<std::uint64_t>::max();

#define TRY(var, expr)                                   \
  auto var##_r = (expr);                                 \
  if (!var##_r) return std::unexpected(var##_r.error()); \
  auto var = std::move(*var##_r)

Result<ResponseMessage> read_message(const Object& o) {
  TRY(role, o.text("role"));
  TRY(content, o.optional_text("content"));
  TRY(refusal, o.optional_text("refusal"));
  return ResponseMessage{std::move(role), content.value_or(""), std::move(refusal)};
}

Result<Choice> read_choice(const Object& o) {
  TRY(index, o.unsigned_number("index", kU32, "u32"));
  TRY(message_obj, o.object("message"));
  TRY(message, read_message(message_obj));
  TRY(finish, o.text("finish_reason"));
  return Choice{static_cast<std::uint32_t>(index), std::move(message), std::move(finish)};
}

Result<StreamChoice> read_stream_choice(const Object& o) {
  TRY(index, o.unsigned_number("index", kU32, "u32"));
  TRY(delta_obj, o.object("delta"));
  TRY(role, delta_obj.optional_text("role"));
  TRY(content, delta_obj.optional_text("content"));
  TRY(finish, o.optional_text("finish_reason"));
  return StreamChoice{static_cast<std::uint32_t>(index), Delta{std::move(role), std::move(content)}, std::move(finish)};
}

template <class Record>
Result<void> read_head(const Object& o, Record& r) {
  TRY(id, o.text("id"));
  TRY(object, o.text("object"));
  TRY(created, o.unsigned_number("created", kU64, "u64"));
  TRY(model, o.text("model"));
  r.id = std::move(id);
  r.object = std::move(object);
  r.created = created;
  r.model = std::move(model);
  return {};
}

}  // namespace

std::expected<ChatCompletionResponse, std::string> read_response(std::string_view text) {
  TRY(doc, strict::Document::parse(text));
  TRY(o, Object::of(doc, doc.root(), {}));
  ChatCompletionResponse r;
  if (auto h = read_head(o, r); !h) return std::unexpected(h.error());
  auto choices = o.each_object("choices", [&](const Object& c) -> Result<void> {
    TRY(choice, read_choice(c));
    r.choices.push_back(std::move(choice));
    return {};
  });
  if (!choices) return std::unexpected(choices.error());
  TRY(usage, o.object("usage"));
  TRY(prompt, usage.unsigned_number("prompt_tokens", kU32, "u32"));
  TRY(completion, usage.unsigned_number("completion_tokens", kU32, "u32"));
  TRY(total, usage.unsigned_number("total_tokens", kU32, "u32"));
  r.usage = {static_cast<std::uint32_t>(prompt), static_cast<std::uint32_t>(completion),
             static_cast<std::uint32_t>(total)};
  return r;
}

std::expected<StreamChunk, std::string> read_stream_chunk(std::string_view text) {
  TRY(doc, strict::Document::parse(text));
  TRY(o, Object::of(doc, doc.root(), {}));
  StreamChunk r;
  if (auto h = read_head(o, r); !h) return std::unexpected(h.error());
  auto choices = o.each_object("choices", [&](const Object& c) -> Result<void> {
    TRY(choice, read_stream_choice(c));
    r.choices.push_back(std::move(choice));
    return {};
  });
  if (!choices) return std::unexpected(choices.error());
  return r;
}

}  // namespace tdrl_openai_client
