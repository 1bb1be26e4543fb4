#include "credentials/pending_deps.hpp"

#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace tindrel::credentials::deps {

namespace {
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
  auto pos = kAlphabet.find(c);
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}
}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = std::uint32_t{bytes[i]} << 16;
    if (i + 1 < bytes.size()) n |= std::uint32_t{bytes[i + 1]} << 8;
    if (i + 2 < bytes.size()) n |= bytes[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::unexpected(std::string("Invalid padding"));
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::array<int, 4> v{};
    int pad = 0;
    for (int j = 0; j < 4; ++j) {
      char c = text[i + static_cast<std::size_t>(j)];
      if (c == '=' && last && j >= 2) {
        ++pad;
        v[static_cast<std::size_t>(j)] = 0;
        continue;
      }
      if (pad > 0 || (v[static_cast<std::size_t>(j)] = sextet(c)) < 0)
        return std::unexpected(fmt::format("Invalid symbol {}, offset {}.", static_cast<int>(static_cast<unsigned char>(c)),
                                           i + static_cast<std::size_t>(j)));
    }
    std::uint32_t n = static_cast<std::uint32_t>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
    if ((pad == 1 && (n & 0xff) != 0) || (pad == 2 && (n & 0xffff) != 0))
      return std::unexpected(fmt::format("Invalid last symbol {}, offset {}.",
                                         static_cast<int>(static_cast<unsigned char>(text[i + static_cast<std::size_t>(3 - pad)])),
                                         i + static_cast<std::size_t>(3 - pad)));
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

namespace {

using FlatMap = std::map<std::string, FlatValue, std::less<>>;

// Records the members of the top-level object; nested values are only classified.
class FlatSax : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit FlatSax(FlatMap& out) : out_(out) {}
  std::string error;

  bool null() override { return put(FlatValue{FlatValue::Kind::Null, 0, {}}); }
  bool boolean(bool) override { return put(FlatValue{FlatValue::Kind::Bool, 0, {}}); }
  bool number_integer(number_integer_t v) override {
    FlatValue f{FlatValue::Kind::Signed, 0, {}};
    if (v >= 0) f = FlatValue{FlatValue::Kind::Unsigned, static_cast<std::uint64_t>(v), {}};
    return put(f);
  }
  bool number_unsigned(number_unsigned_t v) override { return put(FlatValue{FlatValue::Kind::Unsigned, v, {}}); }
  bool number_float(number_float_t, const string_t&) override { return put(FlatValue{FlatValue::Kind::Float, 0, {}}); }
  bool string(string_t& v) override { return put(FlatValue{FlatValue::Kind::String, 0, v}); }
  bool binary(binary_t&) override { return put(FlatValue{FlatValue::Kind::Null, 0, {}}); }
  bool start_object(std::size_t) override {
    if (depth_ == 0) {
      ++depth_;
      return true;
    }
    bool ok = put(FlatValue{FlatValue::Kind::Object, 0, {}});
    ++depth_;
    return ok;
  }
  bool end_object() override { return --depth_, true; }
  bool start_array(std::size_t) override {
    if (depth_ == 0) return fail("invalid type: sequence, expected a map");
    bool ok = put(FlatValue{FlatValue::Kind::Array, 0, {}});
    ++depth_;
    return ok;
  }
  bool end_array() override { return --depth_, true; }
  bool key(string_t& k) override {
    if (depth_ != 1) return true;
    if (out_.contains(k)) return fail(fmt::format("duplicate field `{}`", k));
    key_ = k;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    return fail(ex.what());
  }

 private:
  bool put(FlatValue v) {
    if (depth_ == 0) return fail("invalid type: expected a map");
    if (depth_ == 1) out_.emplace(key_, std::move(v));
    return true;
  }
  bool fail(std::string text) {
    if (error.empty()) error = std::move(text);
    return false;
  }
  FlatMap& out_;
  int depth_ = 0;
  std::string key_;
};

}  // namespace

std::expected<FlatMap, std::string> read_flat_object(std::string_view json) {
  FlatMap out;
  FlatSax sax(out);
  bool ok = nlohmann::json::sax_parse(json.begin(), json.end(), &sax, nlohmann::json::input_format_t::json, true);
  if (!ok) return std::unexpected(sax.error.empty() ? std::string("invalid JSON") : sax.error);
  return out;
}

}  // namespace tindrel::credentials::deps
