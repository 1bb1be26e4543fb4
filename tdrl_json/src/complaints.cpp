/*
 * Builds the phrases that decoding complaints are made of. The two describe overloads name an
 * event or a parsed value in the same words, so a complaint reads alike from either source;
 * strings pass through quoted_found and floating numbers through float_text. The resulting phrase
 * is what invalid_type and invalid_value expect as `found`, which they join to the expectation
 * without escaping or shortening it. Nothing here keeps state or adds a position.
 */
#include "tdrl_json/complaints.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "tdrl_json/utf8.hpp"

namespace tdrl_json {
namespace {

// A found text is quoted back only this far (cut on a character boundary), so a complaint
// about a value of any size stays small.
constexpr std::size_t kShownBytes = 100;

std::string_view shown(std::string_view text) { return utf8_prefix_bytes(text, kShownBytes); }

// Measures the whole text, not the part shown: 100 bytes give no note, 101 give "... (101 bytes)",
// even when the cut fell a few bytes earlier to keep a character whole.
std::string cut_note(std::string_view text) {
  return text.size() > kShownBytes ? fmt::format("... ({} bytes)", text.size()) : std::string();
}

std::string quoted_found(std::string_view text) { return "string " + debug_quoted(shown(text)) + cut_note(text); }

}  // namespace

// Bytes from 0x80 up pass through unchanged, so UTF-8 text stays readable.
std::string debug_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        // The cast matters where char is signed: a UTF-8 byte would be negative there, compare
        // below 0x20 and be escaped.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string float_text(double value) {
  std::string s = fmt::format("{}", value);
  auto e = s.find_first_of("eE");
  if (e != std::string::npos) {
    // Spell out the exponent form: mantissa digits shifted by the exponent.
    std::string mantissa = s.substr(0, e);
    // atoi takes the sign and leading zeros as fmt writes them: "+20" gives 20, "-07" gives -7.
    int exponent = std::atoi(s.c_str() + e + 1);
    // The sign is set aside so that `point` counts digits only; it is put back in front of the
    // result.
    bool negative = !mantissa.empty() && mantissa[0] == '-';
    if (negative) mantissa.erase(0, 1);
    std::string digits;
    int point = 0;  // digits before the decimal point in `digits`
    auto dot = mantissa.find('.');
    if (dot == std::string::npos) {
      digits = mantissa;
      point = static_cast<int>(mantissa.size());
    } else {
      digits = mantissa.substr(0, dot) + mantissa.substr(dot + 1);
      point = static_cast<int>(dot);
    }
    // For 1.5e-07 the digits are "15" and point goes from 1 to -6, giving "0." with six zeros and
    // "15", or 0.00000015. For 1e+20 point becomes 21 with one digit, so twenty zeros follow the
    // 1.
    point += exponent;
    std::string out = negative ? "-" : "";
    if (point <= 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-point), '0');
      out += digits;
    } else if (point >= static_cast<int>(digits.size())) {
      out += digits;
      out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
      out += digits.substr(0, static_cast<std::size_t>(point));
      out += '.';
      out += digits.substr(static_cast<std::size_t>(point));
    }
    s = std::move(out);
  }
  // Also completes the whole numbers spelled out above. The digit test keeps "inf" and "nan" from
  // gaining ".0".
  if (s.find('.') == std::string::npos && s.find_first_of("0123456789") != std::string::npos) s += ".0";
  return s;
}

// The kind decides which union member is read, so each number case must use the member its kind
// fills. Keys, closing events, the end and faults have no name of their own and become "value".
std::string describe(const Event& event) {
  switch (event.kind) {
    case Kind::null: return "null";
    case Kind::boolean: return fmt::format("boolean `{}`", event.boolean);
    case Kind::integer: return fmt::format("integer `{}`", event.i);
    case Kind::unsigned_integer: return fmt::format("integer `{}`", event.u);
    case Kind::floating: return fmt::format("floating point `{}`", float_text(event.f));
    case Kind::string: return quoted_found(event.text);
    case Kind::begin_array: return "sequence";
    case Kind::begin_object: return "map";
    default: return "value";
  }
}

std::string describe(const nlohmann::json& value) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
    case T::null: return "null";
    case T::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case T::number_integer: {
      auto v = value.get<std::int64_t>();
      return fmt::format("integer `{}`", v);
    }
    case T::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case T::number_float: return fmt::format("floating point `{}`", float_text(value.get<double>()));
    case T::string: return quoted_found(value.get_ref<const std::string&>());
    case T::array: return "sequence";
    case T::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}
std::string invalid_value(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}
std::string invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}
std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }
std::string duplicate_field(std::string_view key) { return fmt::format("duplicate field `{}`", key); }

// The name is cut like a found string but stands in backticks unescaped. The variants are listed
// in the order given, and the wording changes with their count: none, one, two joined by "or",
// then a comma list.
std::string unknown_variant(std::string_view name, const std::string_view* variants, std::size_t count) {
  std::string expected;
  if (count == 0) {
    expected = "there are no variants";
  } else if (count == 1) {
    expected = fmt::format("expected `{}`", variants[0]);
  } else if (count == 2) {
    expected = fmt::format("expected `{}` or `{}`", variants[0], variants[1]);
  } else {
    expected = "expected one of ";
    for (std::size_t i = 0; i < count; ++i) {
      if (i) expected += ", ";
      expected += fmt::format("`{}`", variants[i]);
    }
  }
  return fmt::format("unknown variant `{}`{}, {}", shown(name), cut_note(name), expected);
}

std::string unknown_variant(std::string_view name, std::initializer_list<std::string_view> variants) {
  return unknown_variant(name, variants.begin(), variants.size());
}

}  // namespace tdrl_json
