/*
 * Turns a MessagesRequest into the JSON text of a request body and reads content blocks of an
 * answer back from JSON. Writing goes from the top down: write_request builds one ordered_json
 * tree, has block_json make each content block, and dumps the tree at the end. Reading goes
 * through Decode::read, which gathers a whole object from the event reader before it looks at the
 * tag.
 */
#include "providers/anthropic/wire.hpp"

#include "core/json/writer.hpp"

namespace tindrel::providers::anthropic {
namespace {

using ojson = nlohmann::ordered_json;

ojson block_json(const ClaudeContentBlock& block) {
  ojson out = ojson::object();
  if (block.kind == ClaudeContentBlock::Kind::Text) {
    out["type"] = "text";
    out["text"] = block.text;
    return out;
  }
  out["type"] = "image";
  ojson source = ojson::object();
  source["type"] = "base64";
  source["media_type"] = block.media_type;
  source["data"] = block.data;
  out["source"] = std::move(source);
  return out;
}

}  // namespace

std::string write_request(const MessagesRequest& r) {
  ojson out = ojson::object();
  out["model"] = r.model;
  out["max_tokens"] = r.max_tokens;
  // nlohmann keeps floating-point numbers as double, so 0.7f assigned directly would be written as
  // 0.699999988079071. An unset optional writes no key at all, rather than null; the same holds
  // for system, stream and output_config.
  if (r.temperature) out["temperature"] = core::json::widen_shortest(*r.temperature);
  if (r.system) out["system"] = *r.system;
  ojson messages = ojson::array();
  for (const auto& m : r.messages) {
    ojson content = ojson::array();
    for (const auto& b : m.content) content.push_back(block_json(b));
    ojson message = ojson::object();
    message["role"] = m.role;
    message["content"] = std::move(content);
    messages.push_back(std::move(message));
  }
  out["messages"] = std::move(messages);
  if (r.stream) out["stream"] = *r.stream;
  if (r.output_config) {
    ojson format = ojson::object();
    format["type"] = r.output_config->format.type;
    format["schema"] = r.output_config->format.schema;
    ojson config = ojson::object();
    config["format"] = std::move(format);
    out["output_config"] = std::move(config);
  }
  return core::json::dump(out);
}

}  // namespace tindrel::providers::anthropic

namespace tdrl_json {

Result<cc::ResponseContent> Decode<cc::ResponseContent>::read(Reader& r) {
  Event start = r.peek();
  if (start.kind != Kind::begin_object) {
    // The wrong value is still read to its end, so that broken JSON inside it is reported ahead of
    // the type error.
    auto other = Decode<nlohmann::json>::read(r);
    if (!other) return std::unexpected(std::move(other.error()));
    return std::unexpected(r.type_error(start, "internally tagged enum ResponseContent"));
  }
  // Members one by one, so that a key given twice is refused as in every other record.
  r.take();
  auto value = std::make_optional(nlohmann::json::object());
  while (r.peek().kind == Kind::key) {
    Event key = r.take();
    if (value->contains(key.text)) return std::unexpected(r.complaint(key, duplicate_field(key.text)));
    auto member = Decode<nlohmann::json>::read(r);
    if (!member) return std::unexpected(std::move(member.error()));
    (*value)[key.text] = std::move(*member);
  }
  if (r.peek().kind != Kind::end_object) return std::unexpected(r.syntax(r.peek()));
  r.take();
  // The tag is looked up only once the object is complete, so its place does not matter:
  // {"text":"hi","type":"text"} gives "hi". Members other than these two are accepted and dropped.
  auto tag = value->find("type");
  if (tag == value->end()) return std::unexpected(r.complaint(start, missing_field("type")));
  if (!tag->is_string() || tag->get<std::string>() != "text") {
    // A tag that is not a string is named by its JSON form, so a type of 5 is reported as 5.
    std::string name = tag->is_string() ? tag->get<std::string>() : tag->dump();
    return std::unexpected(r.complaint(start, unknown_variant(name, {"text"})));
  }
  auto text = value->find("text");
  if (text == value->end()) return std::unexpected(r.complaint(start, missing_field("text")));
  if (!text->is_string()) return std::unexpected(r.complaint(start, invalid_type(describe(*text), "a string")));
  return cc::ResponseContent{text->get<std::string>()};
}

}  // namespace tdrl_json
