/*
 * Turns one command's JSON arguments into typed values, or into an error text that names the
 * command and the key. Each typed reader first finds the raw value by key, then converts it, so a
 * missing key and a wrong type give different messages. The JSON is held by reference and must
 * outlive the reader.
 */
#include "app_shell/args.hpp"

#include <fmt/format.h>

#include "core/json/reader.hpp"

namespace tindrel::app_shell {

std::string describe_json(const nlohmann::json& value) { return core::json::describe(value); }

std::string Args::invalid(std::string_view key, std::string_view complaint) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, complaint);
}

// The pointer leads into the caller's JSON, not a copy. Arguments that are not an object are
// refused before the lookup.
std::expected<const nlohmann::json*, std::string> Args::value(std::string_view key) const {
  if (!args_.is_object()) {
    return std::unexpected(invalid(key, core::json::invalid_type(describe_json(args_), "a map of arguments")));
  }
  auto it = args_.find(key);
  if (it == args_.end()) {
    return std::unexpected(fmt::format("command {} missing required key {}", command_, key));
  }
  return &*it;
}

// A private template defined here serves the typed readers below, the only places that instantiate
// it.
template <class T>
std::expected<T, std::string> Args::read(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::unexpected(std::move(v.error()));
  auto r = core::json::read_value<T>(**v);
  if (!r) return std::unexpected(invalid(key, r.error()));
  return std::move(*r);
}

std::expected<std::string, std::string> Args::text(std::string_view key) const { return read<std::string>(key); }
std::expected<bool, std::string> Args::boolean(std::string_view key) const { return read<bool>(key); }
std::expected<std::int32_t, std::string> Args::i32(std::string_view key) const { return read<std::int32_t>(key); }
std::expected<std::uint32_t, std::string> Args::u32(std::string_view key) const { return read<std::uint32_t>(key); }
std::expected<std::uint8_t, std::string> Args::u8(std::string_view key) const { return read<std::uint8_t>(key); }

// Matches the exact spelling: "coding" passes, "Coding" is refused with both accepted names
// listed.
std::expected<Mode, std::string> Args::mode(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::unexpected(std::move(v.error()));
  const nlohmann::json& j = **v;
  if (j.is_string()) {
    const auto& s = j.get_ref<const std::string&>();
    if (s == "coding") return Mode::Coding;
    if (s == "system-design") return Mode::SystemDesign;
    return std::unexpected(invalid(key, core::json::unknown_variant(s, {"coding", "system-design"})));
  }
  return std::unexpected(invalid(key, core::json::invalid_type(describe_json(j), "a string")));
}

}  // namespace tindrel::app_shell
