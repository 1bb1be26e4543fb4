/*
 * Turns a JSON text into an nlohmann value, with sorted or with kept key order, or into a message
 * about its fault. A quick parse is tried first; when it gives nothing, nlohmann's SAX parser runs
 * with a builder that counts depth. If that refuses too, Reader goes over the text again to word
 * the fault.
 */
#include "tdrl_json/value_text.hpp"

#include <optional>
#include <type_traits>

#include "tdrl_json/direct_parse.hpp"
#include "tdrl_json/events.hpp"
#include "tdrl_json/reader.hpp"

namespace tdrl_json {
namespace {

// nlohmann's own value builder, stopped at the nesting limit.
template <class BasicJson>
class BoundedBuilder : public nlohmann::detail::json_sax_dom_parser<BasicJson> {
  using Base = nlohmann::detail::json_sax_dom_parser<BasicJson>;

 public:
  // The false turns exceptions off, so a syntax error comes back as a false result of sax_parse.
  explicit BoundedBuilder(BasicJson& into) : Base(into, false) {}

  // The level that brings the count to kNestingLimit is refused, so at most kNestingLimit - 1 are
  // open at once.
  bool start_object(std::size_t n) { return ++depth_ < kNestingLimit && Base::start_object(n); }
  bool start_array(std::size_t n) { return ++depth_ < kNestingLimit && Base::start_array(n); }
  bool end_object() { return --depth_, Base::end_object(); }
  bool end_array() { return --depth_, Base::end_array(); }

 private:
  int depth_ = 0;
};

// The reader's message for a text that failed, with its position. Only a failure pays for it.
std::string fault_of(std::string_view text) {
  Reader r = Reader::of_text(text);
  if (auto whole = r.skip(); !whole) return std::move(whole.error());
  if (auto rest = r.finish(); !rest) return std::move(rest.error());
  return "invalid JSON";
}

template <class BasicJson>
std::optional<BasicJson> quick(std::string_view text) {
  if constexpr (std::is_same_v<BasicJson, nlohmann::json>) {
    return parse_valid(text);
  } else {
    return parse_valid_ordered(text);
  }
}

template <class BasicJson>
std::expected<BasicJson, std::string> parse(std::string_view text) {
  if (auto value = quick<BasicJson>(text)) return std::move(*value);
  BasicJson root;
  BoundedBuilder<BasicJson> builder(root);
  // nlohmann's parser skips a leading byte order mark, so such a text is turned away before it
  // gets there.
  if (!text.starts_with("\xEF\xBB\xBF") && BasicJson::sax_parse(text.begin(), text.end(), &builder)) return root;
  return std::unexpected(fault_of(text));
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_value(std::string_view text) { return parse<nlohmann::json>(text); }

std::expected<nlohmann::ordered_json, std::string> parse_ordered_value(std::string_view text) {
  return parse<nlohmann::ordered_json>(text);
}

}  // namespace tdrl_json
