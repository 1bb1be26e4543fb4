/*
 * Reads the calls the page sends and builds the texts that go back to it: reply envelopes, reply
 * parts and event scripts. It also lets a long text in a reply stay on this side. Such a text is
 * located by a quick scan or by a full parse, held in KeptTexts under a name, and announced to the
 * page with that name and its path. A later call can then name it in "kept" and leave it out of
 * its arguments.
 */
#include "desktop/bridge_protocol.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "core/json/direct_dump.hpp"
#include "core/json/value_text.hpp"

namespace tindrel::desktop {

Result<BridgeCall> parse_bridge_call(std::string_view message, std::string_view token) {
  auto parsed = core::json::parse_value(message);
  if (!parsed) return std::unexpected("malformed bridge message: " + parsed.error());
  if (!parsed->is_object()) return std::unexpected(std::string("malformed bridge message"));
  auto& msg = *parsed;
  auto t = msg.find("token");
  // Tested before the command is looked at, so a message without the right token gets this refusal
  // whatever else it holds. A missing token, one that is not a text and a wrong one are answered
  // alike.
  if (t == msg.end() || !t->is_string() || t->get_ref<const std::string&>() != token) {
    return std::unexpected(std::string("bridge call refused: not from the application's page"));
  }
  auto cmd = msg.find("cmd");
  if (cmd == msg.end() || !cmd->is_string()) return std::unexpected(std::string("malformed bridge message"));
  BridgeCall call{cmd->get<std::string>(), nlohmann::json::object(), std::nullopt};
  // Taken as sent, so args may be something other than an object. Without the key the call keeps
  // the empty object set above.
  if (auto a = msg.find("args"); a != msg.end()) call.args = std::move(*a);
  if (auto k = msg.find("kept"); k != msg.end()) {
    auto text = [&](const char* key) -> const std::string* {
      // When "kept" is not an object the lookup yields its end, so all three texts come back null
      // and the message is refused below. The pointers lead into msg and are copied out before it
      // goes.
      auto it = k->is_object() ? k->find(key) : k->end();
      return it != k->end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    const std::string *arg = text("arg"), *name = text("name"), *prefix = text("prefix");
    // The argument that a kept text belongs to must already be in args as a string.
    if (!arg || !name || !prefix || !call.args.is_object() || !call.args.contains(*arg) || !call.args[*arg].is_string())
      return std::unexpected(std::string("malformed bridge message"));
    call.kept = KeptArgument{*arg, *name, *prefix};
  }
  return call;
}

namespace {

// The longest text at most four levels down; `path` leads to it.
void find_longest(nlohmann::json& value, nlohmann::json& path, int depth, nlohmann::json*& best,
                  nlohmann::json& best_path) {
  if (value.is_string()) {
    // Sizes are in bytes. Only a strictly longer text replaces the best one, so the first of
    // equals wins. The path is copied, as the walk goes on changing it.
    if (!best || value.get_ref<const std::string&>().size() > best->get_ref<const std::string&>().size()) {
      best = &value;
      best_path = path;
    }
    return;
  }
  // Comes after the string test, so a string exactly four levels down still counts, while
  // containers at that depth are not entered.
  if (depth == 0) return;
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      path.push_back(it.key());
      find_longest(*it, path, depth - 1, best, best_path);
      path.erase(path.size() - 1);
    }
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      path.push_back(i);
      find_longest(value[i], path, depth - 1, best, best_path);
      path.erase(path.size() - 1);
    }
  }
}

}  // namespace

std::optional<LongText> long_text_of(std::string_view json_text) {
  if (json_text.size() < kKeptTextMin) return std::nullopt;
  auto value = core::json::parse_value(json_text);
  if (!value) return std::nullopt;
  nlohmann::json path = nlohmann::json::array(), best_path;
  nlohmann::json* best = nullptr;
  find_longest(*value, path, 4, best, best_path);
  if (!best || best->get_ref<const std::string&>().size() < kKeptTextMin) return std::nullopt;
  // The text is moved out of the parsed value that best points into, so it has to be the last use
  // of that value.
  return LongText{std::move(best->get_ref<std::string&>()), std::move(best_path)};
}

namespace {

// Every byte from 0x20 to 0x7E: a text that JSON carries unescaped and the page reads unchanged
// as one character a byte. Sixteen bytes are compared at a time.
bool printable_ascii(std::string_view text) {
  using Bytes16 = unsigned char __attribute__((vector_size(16)));
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  Bytes16 bad = {};
  for (; i + sizeof(Bytes16) <= n; i += sizeof(Bytes16)) {
    Bytes16 c;
    std::memcpy(&c, p + i, sizeof c);
    // One unsigned comparison tests both ends of the range. 0x1F wraps round to 0xFF and 0x7F
    // gives 0x5F, both above 0x5E, while 0x7E gives exactly 0x5E and passes. Failures gather in
    // bad and are looked at once, after the loop.
    bad |= (c - 0x20) > 0x5E;
  }
  std::uint64_t halves[2];
  std::memcpy(halves, &bad, sizeof halves);
  if (halves[0] | halves[1]) return false;
  // The last bytes, fewer than sixteen, get the same test one at a time.
  for (; i < n; ++i) {
    if (static_cast<unsigned char>(p[i] - 0x20) > 0x5E) return false;
  }
  return true;
}

// Walks a JSON text for the string values at least kKeptTextMin long within four levels, without
// building a value: strings are skipped with memchr. Gives up (`unsure`) on anything that only
// reading the text whole could settle: an escaped key or a key given twice (which one a reader
// keeps), an escaped long value, a malformed or deeply nested text.
class LongTextScan {
 public:
  explicit LongTextScan(std::string_view text) : s_(text) {}

  std::optional<PlainLongText> run() {
    nlohmann::json path = nlohmann::json::array();
    if (!value(0, path)) return std::nullopt;
    skip_space();
    // Succeeds only when the whole text was used up and held exactly one long value that is plain.
    // With none there is nothing to keep.
    if (i_ != s_.size() || long_values_ != 1 || !found_.plain) return std::nullopt;
    return std::move(found_.place);
  }

 private:
  static constexpr int kMaxLevel = 4;     // as long_text_of looks
  static constexpr int kMaxNesting = 64;  // a reply nested deeper is read whole
  struct Span {
    std::size_t begin = 0, end = 0;
    bool escaped = false;
  };
  struct Candidate {
    PlainLongText place;
    bool plain = false;
  };

  void skip_space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  // Skips white space but does not consume the character; callers step over it themselves.
  bool at(char c) {
    skip_space();
    return i_ < s_.size() && s_[i_] == c;
  }

  // A string's characters, `i_` at its opening quote; false when it does not end.
  std::optional<Span> string() {
    Span span{i_ + 1, 0, false};
    std::size_t from = span.begin;
    while (true) {
      const void* quote = std::memchr(s_.data() + from, '"', s_.size() - from);
      if (!quote) return std::nullopt;
      const std::size_t q = static_cast<std::size_t>(static_cast<const char*>(quote) - s_.data());
      // A backslash before the quote may escape it, so the search resumes two characters after the
      // backslash. In "a\"b" the first quote found is the escaped one; the scan goes on past it
      // and ends at the last.
      const void* escape = std::memchr(s_.data() + from, '\\', q - from);
      if (!escape) {
        span.end = q;
        i_ = q + 1;
        return span;
      }
      span.escaped = true;
      from = static_cast<std::size_t>(static_cast<const char*>(escape) - s_.data()) + 2;
      if (from > s_.size()) return std::nullopt;
    }
  }

  bool value(int level, nlohmann::json& path) {
    // Bounds the recursion, since value, object and array call each other once per level.
    if (level > kMaxNesting) return false;
    skip_space();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '{') return object(level, path);
    if (c == '[') return array(level, path);
    if (c == '"') {
      auto span = string();
      if (!span) return false;
      if (level <= kMaxLevel && span->end - span->begin >= kKeptTextMin) {
        // A second long value ends the scan. Long strings below kMaxLevel are not counted, just as
        // long_text_of does not see them.
        if (++long_values_ > 1) return false;
        const std::string_view text = s_.substr(span->begin, span->end - span->begin);
        found_ = Candidate{{span->begin, span->end, path}, !span->escaped && printable_ascii(text)};
      }
      return true;
    }
    // A number, true, false or null: its form is checked when the rest is read.
    const std::size_t start = i_;
    while (i_ < s_.size() && std::string_view("+-.0123456789Eaeflnrstu").find(s_[i_]) != std::string_view::npos) ++i_;
    // An empty run means a stray character. This also refuses "[1,]", where the value after the
    // comma would start at the bracket.
    return i_ > start;
  }

  bool object(int level, nlohmann::json& path) {
    ++i_;
    if (at('}')) return ++i_, true;
    std::vector<std::string_view> keys;
    while (true) {
      if (!at('"')) return false;
      auto key = string();
      // An escaped key could spell the same name as another in different characters, so comparing
      // the raw text would not be enough to find duplicates.
      if (!key || key->escaped) return false;
      const std::string_view name = s_.substr(key->begin, key->end - key->begin);
      if (std::find(keys.begin(), keys.end(), name) != keys.end()) return false;
      keys.push_back(name);
      if (!at(':')) return false;
      ++i_;
      path.push_back(std::string(name));
      const bool ok = value(level + 1, path);
      // Taken off before the result is tested, so the path is back to the caller's state on both
      // outcomes.
      path.erase(path.size() - 1);
      if (!ok) return false;
      if (at(',')) {
        ++i_;
        continue;
      }
      if (!at('}')) return false;
      ++i_;
      return true;
    }
  }

  bool array(int level, nlohmann::json& path) {
    ++i_;
    if (at(']')) return ++i_, true;
    for (std::size_t index = 0;; ++index) {
      path.push_back(index);
      const bool ok = value(level + 1, path);
      path.erase(path.size() - 1);
      if (!ok) return false;
      if (at(',')) {
        ++i_;
        continue;
      }
      if (!at(']')) return false;
      ++i_;
      return true;
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
  int long_values_ = 0;
  Candidate found_;
};

}  // namespace

std::optional<PlainLongText> plain_long_text_of(std::string_view json_text) {
  // A reply shorter than the limit cannot hold a text that reaches it, so most of the work is
  // skipped for small replies.
  if (json_text.size() < kKeptTextMin) return std::nullopt;
  auto found = LongTextScan(json_text).run();
  if (!found) return std::nullopt;
  // The rest must read as JSON on its own, as the reply would whole.
  std::string rest(json_text.substr(0, found->begin));
  // Cutting between the quotes leaves an empty string in place, so the rest keeps its structure.
  // The parse also catches what the scan lets through, such as "nul" or "1-2".
  rest += json_text.substr(found->end);
  if (!core::json::parse_value(rest)) return std::nullopt;
  return found;
}

std::string KeptTexts::keep(std::string text) {
  // Read before the move empties the text.
  const std::size_t size = text.size();
  return keep(std::move(text), 0, size);
}

std::string KeptTexts::keep(std::string holder, std::size_t begin, std::size_t end) {
  // At the limit the oldest text makes room, so a name handed out earlier can stop working. Names
  // come from a counter that keeps rising and are not reused when a text leaves.
  if (kept_.size() == kKept) kept_.pop_front();
  std::string name = std::to_string(next_++);
  kept_.emplace_back(name, KeptText(std::move(holder), begin, end));
  return name;
}

std::optional<KeptText> KeptTexts::take(std::string_view name) {
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->first != name) continue;
    KeptText text = std::move(it->second);
    // A text can be taken once; asking again for the same name gives nothing.
    kept_.erase(it);
    return text;
  }
  return std::nullopt;
}

// The JSON text is placed in the envelope unchecked, so it must already be one complete value: 3
// becomes {"ok":true,"value":3}.
std::string reply_envelope(bool ok, std::string json_text) {
  const std::string_view head = ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
  json_text.insert(0, head);
  json_text += '}';
  return json_text;
}

// The path is a list of keys and indexes that leads from the value to the kept text.
std::string reply_envelope(std::string json_text, std::string_view kept_name, const nlohmann::json& kept_path) {
  json_text.insert(0, R"({"ok":true,"value":)");
  json_text += R"(,"kept":{"name":)";
  json_text += script_safe_json(nlohmann::json(std::string(kept_name)));
  json_text += R"(,"path":)";
  json_text += script_safe_json(kept_path);
  json_text += "}}";
  return json_text;
}

// Sends the long text raw behind the envelope, with its byte count in front. For {"a":"XXXX"} kept
// as 7 the result is ~4:{"ok":true,"value":{"a":""},"kept":{"name":"7","path":["a"]}}XXXX. The
// count works for the page because the text is printable ASCII, one character a byte.
std::string reply_envelope(std::string_view json_text, const PlainLongText& long_text, std::string_view kept_name) {
  const std::string_view text = json_text.substr(long_text.begin, long_text.end - long_text.begin);
  std::string out;
  out.reserve(json_text.size() + 128);
  out += '~';
  out += std::to_string(text.size());
  out += R"(:{"ok":true,"value":)";
  out += json_text.substr(0, long_text.begin);
  out += json_text.substr(long_text.end);
  out += R"(,"kept":{"name":)";
  out += script_safe_json(nlohmann::json(std::string(kept_name)));
  out += R"(,"path":)";
  out += script_safe_json(long_text.path);
  out += "}}";
  out += text;
  return out;
}

std::string resend_envelope() { return R"({"ok":false,"resend":true,"error":"the kept text is gone"})"; }

// The parts are views into the given text, which must outlive them. An empty text gives no parts.
std::vector<std::string_view> reply_parts(std::string_view text) {
  std::vector<std::string_view> parts;
  parts.reserve(text.size() / kReplyPartBytes + 1);
  while (!text.empty()) {
    std::size_t cut = std::min(text.size(), kReplyPartBytes);
    // Back to the start of the character the cut would split (a text of bare continuation
    // bytes is cut where it is).
    std::size_t start = cut;
    while (start > 0 && start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (start > 0) cut = start;
    parts.push_back(text.substr(0, cut));
    text.remove_prefix(cut);
  }
  return parts;
}

// The part is encoded as a JSON string, so quotes and line ends in it cannot break the script.
std::string reply_part_script(std::uint64_t id, std::string_view part) {
  std::string out = "window.__TINDREL__.__part(";
  out += std::to_string(id);
  out += ',';
  out += script_safe_json(nlohmann::json(std::string(part)));
  out += ')';
  return out;
}

// Reply 7 sent in three parts gives "+7:3".
std::string joined_reply(std::uint64_t id, std::size_t count) { return fmt::format("+{}:{}", id, count); }

std::string script_safe_json(const nlohmann::json& value) { return core::json::dump_compact(value, true); }

// This overload keeps the keys in insertion order, where the plain json type sorts them.
std::string script_safe_json(const nlohmann::ordered_json& value) { return core::json::dump_compact(value, true); }

std::string event_script(std::string_view event, std::string_view payload_json) {
  std::string out = "window.__TINDREL__.__deliver(";
  out += script_safe_json(nlohmann::json(std::string(event)));
  out += ',';
  // Inserted as it stands, unlike the event name, so the caller must pass text already fit for a
  // script, such as the result of script_safe_json.
  out += payload_json;
  out += ')';
  return out;
}

bool is_app_uri(std::string_view uri) {
  // The page's own origin only: another host under the scheme is not ours.
  constexpr std::string_view origin = "app://localhost";
  if (!uri.starts_with(origin)) return false;
  // The origin must end here or be followed by a path, query or fragment. Without this test a
  // longer host that merely begins with "localhost", or one with a port, would pass.
  return uri.size() == origin.size() || uri[origin.size()] == '/' || uri[origin.size()] == '?' ||
         uri[origin.size()] == '#';
}

}  // namespace tindrel::desktop
