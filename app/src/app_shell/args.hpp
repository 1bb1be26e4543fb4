#pragma once
// Readers of command arguments by key, in the order a command declares them. A failure is the
// invalid-argument error naming the command and the key, with the reader's complaint.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/mode.hpp"

namespace tindrel::app_shell {

using core::Mode;

class Args {
 public:
  Args(std::string_view command, const nlohmann::json& args) : command_(command), args_(args) {}

  std::expected<std::string, std::string> text(std::string_view key) const;
  std::expected<bool, std::string> boolean(std::string_view key) const;
  std::expected<std::int32_t, std::string> i32(std::string_view key) const;
  std::expected<std::uint32_t, std::string> u32(std::string_view key) const;
  std::expected<std::uint8_t, std::string> u8(std::string_view key) const;
  std::expected<Mode, std::string> mode(std::string_view key) const;
  // The raw value of a record argument, for a record reader (`decode` gives the complaint).
  template <class Decode>
  auto record(std::string_view key, Decode decode) const
      -> std::expected<typename decltype(decode(std::declval<const nlohmann::json&>()))::value_type, std::string> {
    auto v = value(key);
    if (!v) return std::unexpected(std::move(v.error()));
    auto r = decode(**v);
    if (!r) return std::unexpected(invalid(key, r.error()));
    return std::move(*r);
  }

  std::expected<const nlohmann::json*, std::string> value(std::string_view key) const;
  std::string invalid(std::string_view key, std::string_view complaint) const;

 private:
  template <class T>
  std::expected<T, std::string> read(std::string_view key) const;
  std::string_view command_;
  const nlohmann::json& args_;
};

// How a JSON value is named in a type complaint: "null", "string \"x\"", "integer `5`", ...
std::string describe_json(const nlohmann::json& value);

}  // namespace tindrel::app_shell

// Reads one argument or returns its error from the enclosing function.
#define TDRL_TRY(var, expr)                                               \
  auto var##_read = (expr);                                               \
  if (!var##_read) return std::unexpected(std::move(var##_read.error())); \
  auto var = std::move(*var##_read)
