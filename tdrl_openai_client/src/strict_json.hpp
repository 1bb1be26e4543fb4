#pragma once
// A strict reading of one JSON text for the library's records: a repeated key and nesting of
// kNestingLimit levels are refused while parsing, and a record's complaint names the line and
// column of the value it is about. Positions are found only when a complaint needs one, by
// reading the text again, so reading costs nothing per value beyond the value itself.
// Complaint texts are composed here (nlohmann's own name the parser).
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tdrl_openai_client::strict {

template <class T>
using Result = std::expected<T, std::string>;

// Arrays and objects nested this deep (the outermost counted) fail, as with the peers of the
// wire format.
inline constexpr std::size_t kNestingLimit = 128;

// Where a value stands: the keys and array indices from the root down.
using Path = std::vector<std::string>;

class Document {
 public:
  static Result<Document> parse(std::string_view text);
  const nlohmann::json& root() const { return root_; }
  // " at line L column C" for the value at `path`, or for the end of it when `end`.
  std::string at(const Path& path, bool end = false) const;

 private:
  friend struct Builder;
  nlohmann::json root_;
  std::string text_;
};

std::string describe(const nlohmann::json& value);

// A view of one object of a document, for reading its fields by name.
class Object {
 public:
  static Result<Object> of(const Document& doc, const nlohmann::json& value, Path path);

  Result<std::string> text(const char* key) const;
  // Absent or null: none.
  Result<std::optional<std::string>> optional_text(const char* key) const;
  Result<std::uint64_t> unsigned_number(const char* key, std::uint64_t max, const char* type_name) const;
  Result<Object> object(const char* key) const;
  // Calls `each(element_object)` for each element of an array of objects.
  template <class Fn>
  Result<void> each_object(const char* key, Fn&& each) const {
    auto v = value(key);
    if (!v) return std::unexpected(v.error());
    if (!(*v)->is_array()) return std::unexpected(type_error(**v, "a sequence", child(key)));
    std::size_t i = 0;
    for (const auto& element : **v) {
      Path p = child(key);
      p.push_back(std::to_string(i++));
      auto o = Object::of(*doc_, element, std::move(p));
      if (!o) return std::unexpected(o.error());
      if (auto r = each(*o); !r) return r;
    }
    return {};
  }

 private:
  Object(const Document& doc, const nlohmann::json& obj, Path path) : doc_(&doc), obj_(&obj), path_(std::move(path)) {}
  Result<const nlohmann::json*> value(const char* key) const;
  Path child(const char* key) const;
  std::string type_error(const nlohmann::json& found, const char* expected, const Path& path) const;

  const Document* doc_;
  const nlohmann::json* obj_;
  Path path_;
};

}  // namespace tdrl_openai_client::strict
