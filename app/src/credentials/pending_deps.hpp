#pragma once
// What this module needs of neighbours that are still being built: strict Base64 and a flat
// JSON record reader. Each is one small function so that
// the real one can take its place without touching the callers.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tindrel::credentials::deps {

// Standard alphabet, "=" padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);
// Requires the padding and zero leftover bits.
std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text);

// One top-level member of a flat JSON object.
struct FlatValue {
  enum class Kind { Null, Bool, Unsigned, Signed, Float, String, Object, Array } kind;
  std::uint64_t unsigned_value = 0;
  std::string text;
};

// Reads a JSON object whose members are looked at one level deep. Duplicate keys and text
// after the object are errors.
std::expected<std::map<std::string, FlatValue, std::less<>>, std::string> read_flat_object(
    std::string_view json);

}  // namespace tindrel::credentials::deps

#include "credentials/key_validation.hpp"

namespace tindrel::credentials::deps {
// The key checks' request through the application's shared HTTP client.
std::expected<ProbeResponse, ProbeFailure> send_through_app_client(const ProbeRequest& request);
}  // namespace tindrel::credentials::deps
