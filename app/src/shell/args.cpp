/*
 * Reads a command's JSON arguments as typed values and gives a ready error text when one is absent
 * or of the wrong kind. Each getter starts at `value`, which finds the key, and passes its error
 * on unchanged; the getter then tests the JSON type itself, so nothing is converted from one kind
 * to another. The fixed-width getters share the `integer` template, which adds a range check. The
 * error texts are put together by `invalid`, with `describe_json` naming the offending value when
 * its type is wrong.
 */
#include "shell/args.hpp"

#include <fmt/format.h>

namespace tindrel::shell {

std::string describe_json(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case nlohmann::json::value_t::string: return fmt::format("string \"{}\"", value.get_ref<const std::string&>());
    case nlohmann::json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    // `dump` writes 1.0 as `1.0`, so a whole-number float is not mistaken for an integer in the
    // message.
    case nlohmann::json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

std::string Args::invalid(std::string_view key, std::string_view complaint) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, complaint);
}

// The pointer refers into `args_`, so it must not outlive that object. A key that is present with
// null counts as found; the getter then rejects it as `null`.
std::expected<const nlohmann::json*, std::string> Args::value(std::string_view key) const {
  if (!args_.is_object()) {
    return std::unexpected(invalid(key, fmt::format("invalid type: {}, expected a map of arguments", describe_json(args_))));
  }
  auto it = args_.find(key);
  if (it == args_.end()) {
    return std::unexpected(invalid(key, fmt::format("missing required key {}", key)));
  }
  return &*it;
}

std::expected<std::string, std::string> Args::text(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::unexpected(std::move(v.error()));
  if (!(*v)->is_string()) {
    return std::unexpected(invalid(key, fmt::format("invalid type: {}, expected a string", describe_json(**v))));
  }
  return (*v)->get<std::string>();
}

std::expected<bool, std::string> Args::boolean(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::unexpected(std::move(v.error()));
  if (!(*v)->is_boolean()) {
    return std::unexpected(invalid(key, fmt::format("invalid type: {}, expected a boolean", describe_json(**v))));
  }
  return (*v)->get<bool>();
}

template <class T>
std::expected<T, std::string> Args::integer(std::string_view key, std::int64_t lo, std::int64_t hi,
                                            std::string_view type_name) const {
  auto v = value(key);
  if (!v) return std::unexpected(std::move(v.error()));
  const nlohmann::json& j = **v;
  // Unsigned goes first because `is_number_integer` is true for it as well, and a value above
  // INT64_MAX would not fit the signed read below. `lo` needs no test here, since the callers pass
  // 0 or less. For `u8`, 300 fails as 300 > 255.
  if (j.is_number_unsigned()) {
    auto u = j.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(hi)) {
      return std::unexpected(invalid(key, fmt::format("invalid value: integer `{}`, expected {}", u, type_name)));
    }
    return static_cast<T>(u);
  }
  // Only signed values get here: -1 is refused for `u8` because -1 < 0, while `i32` takes it.
  if (j.is_number_integer()) {
    auto s = j.get<std::int64_t>();
    if (s < lo || s > hi) {
      return std::unexpected(invalid(key, fmt::format("invalid value: integer `{}`, expected {}", s, type_name)));
    }
    return static_cast<T>(s);
  }
  // A float ends here even when it is whole, such as 5.0.
  return std::unexpected(invalid(key, fmt::format("invalid type: {}, expected {}", describe_json(j), type_name)));
}

std::expected<std::int32_t, std::string> Args::i32(std::string_view key) const {
  return integer<std::int32_t>(key, INT32_MIN, INT32_MAX, "i32");
}
std::expected<std::uint32_t, std::string> Args::u32(std::string_view key) const {
  return integer<std::uint32_t>(key, 0, UINT32_MAX, "u32");
}
std::expected<std::uint8_t, std::string> Args::u8(std::string_view key) const {
  return integer<std::uint8_t>(key, 0, UINT8_MAX, "u8");
}

std::expected<Mode, std::string> Args::mode(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::unexpected(std::move(v.error()));
  const nlohmann::json& j = **v;
  if (j.is_string()) {
    const auto& s = j.get_ref<const std::string&>();
    if (s == "coding") return Mode::Coding;
    if (s == "system-design") return Mode::SystemDesign;
    return std::unexpected(invalid(key, fmt::format("unknown variant `{}`, expected `coding` or `system-design`", s)));
  }
  return std::unexpected(invalid(key, fmt::format("invalid type: {}, expected a string", describe_json(j))));
}

}  // namespace tindrel::shell
