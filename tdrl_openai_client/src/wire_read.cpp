/*
 * Turns the text of a whole answer, or of one chunk of a stream, into a record. The text is first
 * flattened into a list of events, where an object or array spans from its opening event to its
 * closing one; the readers then walk that list by index, starting from the root at event 0.
 * Failures travel up as finished complaint strings through the TRY macro, and the first one ends
 * the reading. The views hold pointers, not copies: the text must outlive the document, and the
 * document the objects taken from it.
 */
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tdrl_json/complaints.hpp"
#include "tdrl_json/events.hpp"
#include "tdrl_json/reader.hpp"
#include "tdrl_openai_client/wire.hpp"

namespace tdrl_openai_client {
namespace {

namespace json = tdrl_json;

template <class T>
using Result = std::expected<T, std::string>;
using json::Event;
using json::Kind;

// An answer's text as the reader's events, read whole before any field: a syntax fault, a key
// repeated in any object and nesting too deep are refused first, in the parser's own words. Fields
// are then looked up by name in the order this file reads them, and a complaint names the line
// and column of the value it is about (of the end of the object, for a missing field).
class Document {
 public:
  // One pass pairs every opening event with its closing one and refuses faults, so the lookups can
  // later skip a nested value in one step.
  static Result<Document> parse(std::string_view text) {
    Document doc;
    doc.text_ = text;
    doc.events_ = json::events_from_text(text, json::FaultWording::parser);
    doc.close_.assign(doc.events_.size(), 0);
    std::vector<std::size_t> open;
    // One set for each open container, arrays included, so that both stacks grow and shrink
    // together. The views point into `events_`, which must not change during the loop.
    std::vector<std::unordered_set<std::string_view>> keys;
    for (std::size_t i = 0; i < doc.events_.size(); ++i) {
      const Event& e = doc.events_[i];
      switch (e.kind) {
        case Kind::begin_object:
        case Kind::begin_array:
          open.push_back(i);
          keys.emplace_back();
          break;
        // Only the innermost object's keys are compared: {"a":{"b":1},"b":2} passes, {"b":1,"b":2}
        // does not.
        case Kind::key:
          if (!keys.back().insert(e.text).second) return std::unexpected(json::duplicate_field(e.text) + doc.at(i));
          break;
        case Kind::end_object:
        case Kind::end_array:
          doc.close_[open.back()] = i;
          open.pop_back();
          keys.pop_back();
          break;
        case Kind::error: return std::unexpected(e.text + doc.at(i));
        default: break;
      }
    }
    return doc;
  }

  const Event& event(std::size_t i) const { return events_[i]; }
  // The event after the whole value that starts at `i`.
  std::size_t after(std::size_t i) const { return is_open(events_[i].kind) ? close_[i] + 1 : i + 1; }
  // Meaningful for an opening event only; other events keep the 0 set in `parse`.
  std::size_t close_of(std::size_t i) const { return close_[i]; }
  std::string at(std::size_t i) const { return json::position_in(text_, events_[i].offset); }

 private:
  static bool is_open(Kind k) { return k == Kind::begin_object || k == Kind::begin_array; }
  // Borrowed from the caller and needed again when a complaint looks up its position.
  std::string_view text_;
  std::vector<Event> events_;
  std::vector<std::size_t> close_;  // of each opening event: its closing one
};

// A found value as these complaints have always named it: a text as its JSON, a fraction as
// its shortest decimal.
std::string found_name(const Event& e) {
  switch (e.kind) {
    case Kind::floating: return fmt::format("floating point `{}`", e.f);
    case Kind::string:
      // With `replace`, bytes that are not UTF-8 become replacement characters; the default
      // handler would throw while a complaint is being composed.
      return "string " + nlohmann::json(e.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    default: return json::describe(e);
  }
}

// One object of a document, for reading its fields by name.
class Object {
 public:
  // The one way to get an Object: the view is built first so that its `type_error` can be used,
  // and handed out only if it stands on an opening brace, which `find` relies on.
  static Result<Object> of(const Document& doc, std::size_t value) {
    Object o(doc, value);
    if (doc.event(value).kind != Kind::begin_object) return std::unexpected(o.type_error(value, "a map"));
    return o;
  }

  Result<std::string> text(const char* key) const {
    auto v = value(key);
    if (!v) return std::unexpected(v.error());
    if (doc_->event(*v).kind != Kind::string) return std::unexpected(type_error(*v, "a string"));
    return doc_->event(*v).text;
  }
  // Absent or null: none.
  Result<std::optional<std::string>> optional_text(const char* key) const {
    // Uses `find`, not `value`, because a missing field is no error here.
    auto v = find(key);
    if (!v || doc_->event(*v).kind == Kind::null) return std::optional<std::string>{};
    if (doc_->event(*v).kind != Kind::string) return std::unexpected(type_error(*v, "a string"));
    return std::optional<std::string>(doc_->event(*v).text);
  }
  // `max` is inclusive. An integer that is out of range or of the signed kind is an invalid value,
  // while anything else is an invalid type: with the u32 limit, 4294967296 gives the first
  // complaint and "1" the second.
  Result<std::uint64_t> unsigned_number(const char* key, std::uint64_t max, const char* type_name) const {
    auto v = value(key);
    if (!v) return std::unexpected(v.error());
    const Event& e = doc_->event(*v);
    if (e.kind == Kind::unsigned_integer) {
      if (e.u > max) return std::unexpected(json::invalid_value(found_name(e), type_name) + doc_->at(*v));
      return e.u;
    }
    if (e.kind == Kind::integer) return std::unexpected(json::invalid_value(found_name(e), type_name) + doc_->at(*v));
    return std::unexpected(type_error(*v, type_name));
  }
  Result<Object> object(const char* key) const {
    auto v = value(key);
    if (!v) return std::unexpected(v.error());
    return Object::of(*doc_, *v);
  }
  // Calls `each(element_object)` for each element of an array of objects.
  template <class Fn>
  Result<void> each_object(const char* key, Fn&& each) const {
    auto v = value(key);
    if (!v) return std::unexpected(v.error());
    if (doc_->event(*v).kind != Kind::begin_array) return std::unexpected(type_error(*v, "a sequence"));
    // `after` jumps over a whole element, so nested values are not taken for elements. In an empty
    // array the closing event comes right after the opening one and the loop does not run.
    for (std::size_t i = *v + 1; i < doc_->close_of(*v); i = doc_->after(i)) {
      auto o = Object::of(*doc_, i);
      if (!o) return std::unexpected(o.error());
      // Stops at the first failure; elements before it have already been handed to `each`.
      if (auto r = each(*o); !r) return r;
    }
    return {};
  }

 private:
  Object(const Document& doc, std::size_t open) : doc_(&doc), open_(open) {}

  // The first event of the field's value.
  std::optional<std::size_t> find(std::string_view key) const {
    // Steps from key to key: the value is at i + 1, and the event after it is the next key or the
    // closing brace, which ends the loop. For {"a":[1],"b":2} the keys are events 1 and 5, so
    // nothing inside the array is compared. Repeated keys were refused in `parse`, so the first
    // match is the only one.
    for (std::size_t i = open_ + 1; doc_->event(i).kind == Kind::key; i = doc_->after(i + 1)) {
      if (doc_->event(i).text == key) return i + 1;
    }
    return std::nullopt;
  }
  Result<std::size_t> value(const char* key) const {
    if (auto v = find(key)) return *v;
    return std::unexpected(json::missing_field(key) + doc_->at(doc_->close_of(open_)));
  }
  std::string type_error(std::size_t found, const char* expected) const {
    return json::invalid_type(found_name(doc_->event(found)), expected) + doc_->at(found);
  }

  const Document* doc_;
  std::size_t open_;
};

constexpr std::uint64_t kU32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kU64 = std::numeric_limits<std::uint64_t>::max();

// Expands to several statements, so it cannot be the body of an `if` without braces. It returns
// from the enclosing function or lambda, whose error type must accept a string.
#define TRY(var, expr)                                   \
  auto var##_r = (expr);                                 \
  if (!var##_r) return std::unexpected(var##_r.error()); \
  auto var = std::move(*var##_r)

// Null or absent content reads as an empty string, while `refusal` keeps the difference between
// absent and empty.
Result<ResponseMessage> read_message(const Object& o) {
  TRY(role, o.text("role"));
  TRY(content, o.optional_text("content"));
  TRY(refusal, o.optional_text("refusal"));
  return ResponseMessage{std::move(role), content.value_or(""), std::move(refusal)};
}

Result<Choice> read_choice(const Object& o) {
  // The kU32 limit makes the narrowing cast below lossless.
  TRY(index, o.unsigned_number("index", kU32, "u32"));
  TRY(message_obj, o.object("message"));
  TRY(message, read_message(message_obj));
  TRY(finish, o.text("finish_reason"));
  return Choice{static_cast<std::uint32_t>(index), std::move(message), std::move(finish)};
}

// Unlike in a whole answer, `finish_reason` may be null or absent, and so may both fields of the
// delta; the delta object itself is required.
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
  // Assigned after all four reads succeeded, so a failure leaves the record untouched.
  r.id = std::move(id);
  r.object = std::move(object);
  r.created = created;
  r.model = std::move(model);
  return {};
}

}  // namespace

std::expected<ChatCompletionResponse, std::string> read_response(std::string_view text) {
  TRY(doc, Document::parse(text));
  TRY(o, Object::of(doc, 0));
  ChatCompletionResponse r;
  if (auto h = read_head(o, r); !h) return std::unexpected(h.error());
  // TRY inside the lambda leaves the lambda only; `each_object` passes the complaint on, and the
  // check below returns it.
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

// Does not read `usage`, so a chunk may lack it or carry it in any shape, as long as the text
// itself parses.
std::expected<StreamChunk, std::string> read_stream_chunk(std::string_view text) {
  TRY(doc, Document::parse(text));
  TRY(o, Object::of(doc, 0));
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
