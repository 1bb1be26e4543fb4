#pragma once
// The wire format between the page's shim and the desktop layer: call messages, reply
// envelopes and the script that delivers an event. Pure text handling, usable headless.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/window.hpp"

namespace tindrel::desktop {

// A long text the core answered a page with (a capture's picture, say) is kept for that page,
// which names it when it sends the text back as an argument instead of carrying it: a message
// converts and copies a long text several times on each crossing (about 20 ms a MB).
inline constexpr std::size_t kKeptTextMin = 65536;

// The argument `arg` (a text) is `prefix` followed by the kept text `name`.
struct KeptArgument {
  std::string arg;
  std::string name;
  std::string prefix;
};

struct BridgeCall {
  std::string command;
  nlohmann::json args;  // {} when the page sent none
  std::optional<KeptArgument> kept;
};

// A call message is {"token": text, "cmd": text, "args": any, "kept"?: {"arg", "name",
// "prefix"}}; with "kept", args is an object whose member `arg` is a text to be filled. The token
// proves that the message came from the shim of the top frame; a wrong or missing one refuses
// the call.
Result<BridgeCall> parse_bridge_call(std::string_view message, std::string_view token);

// A reply's longest text (at least kKeptTextMin long) taken out to be kept, and where it lies
// in the reply: the keys and indices from the reply's value down to it.
struct LongText {
  std::string text;
  nlohmann::json path;
};
std::optional<LongText> long_text_of(std::string_view json_text);

// The same text found without reading the reply into a value, when the reply's one long text
// (the only string value of at least kKeptTextMin within four levels) is plain printable ASCII,
// as a capture's Base64 is: [begin, end) are its characters' place in the reply. Nothing in any
// other case (no such text, or one whose escapes would need decoding): long_text_of decides.
struct PlainLongText {
  std::size_t begin = 0, end = 0;
  nlohmann::json path;
};
std::optional<PlainLongText> plain_long_text_of(std::string_view json_text);

// A kept text: the part [begin, end) of the string that holds it (a capture's whole reply, so
// that keeping its Base64 copies nothing).
class KeptText {
 public:
  KeptText(std::string holder, std::size_t begin, std::size_t end)
      : holder_(std::move(holder)), begin_(begin), end_(end) {}
  std::string_view text() const { return std::string_view(holder_).substr(begin_, end_ - begin_); }

 private:
  std::string holder_;
  std::size_t begin_, end_;
};

// The latest long texts answered to one page; each is taken once.
class KeptTexts {
 public:
  static constexpr std::size_t kKept = 2;
  std::string keep(std::string text);  // its name
  std::string keep(std::string holder, std::size_t begin, std::size_t end);
  std::string next_name() const { return std::to_string(next_); }  // the name the next keep gives
  std::optional<KeptText> take(std::string_view name);
  void clear() { kept_.clear(); }

 private:
  std::uint64_t next_ = 1;
  std::deque<std::pair<std::string, KeptText>> kept_;
};

// The reply the shim turns into resolve(value) or reject(error); `json_text` is JSON, wrapped
// where it lies (a capture's megabytes are not copied again). A kept text is named with its
// place: "kept": {"name": text, "path": [...]}.
std::string reply_envelope(bool ok, std::string json_text);
std::string reply_envelope(std::string json_text, std::string_view kept_name, const nlohmann::json& kept_path);
// The same with a plain long text carried after the envelope instead of inside its JSON, so
// that the page need not read megabytes as JSON: "~{length}:", the envelope (its value holding ""
// in the text's place), then the text as it is, `length` characters of it.
std::string reply_envelope(std::string_view json_text, const PlainLongText& long_text, std::string_view kept_name);
// The reply to a call that named a text no longer kept: the shim sends the call again whole.
std::string resend_envelope();

// A reply this long reaches the page in parts, each a script of its own, ahead of a short reply
// that joins them: WebKit copies one message several times (its text, its wire form, shared
// memory), which would hold a long reply three times at once, where a part's copies are small.
inline constexpr std::size_t kPartedReplyMin = std::size_t{1} << 20;
inline constexpr std::size_t kReplyPartBytes = std::size_t{256} << 10;
// The text cut into parts of at most kReplyPartBytes; none splits a UTF-8 character.
std::vector<std::string_view> reply_parts(std::string_view text);
// Script handing the page a part of the reply numbered `id`.
std::string reply_part_script(std::uint64_t id, std::string_view part);
// The reply standing for reply `id`'s text: its `count` parts joined.
std::string joined_reply(std::uint64_t id, std::size_t count);

// Script handing one event to the page's listeners; `payload_json` is JSON.
std::string event_script(std::string_view event, std::string_view payload_json);

// Only pages of our own origin (app://localhost) may talk to the core or be navigated to.
bool is_app_uri(std::string_view uri);

// JSON text of any value, safe to place inside a script (non-ASCII escaped).
std::string script_safe_json(const nlohmann::json& value);
std::string script_safe_json(const nlohmann::ordered_json& value);

}  // namespace tindrel::desktop
