#pragma once
// A strict reading of one JSON text for the library's records: a repeated key is refused while
// parsing, and every value keeps where it stood so that a record's complaint can name the line
// and column. Complaint texts are composed here (nlohmann's own name the parser).
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace tdrl_openai_client::strict {

template <class T>
using Result = std::expected<T, std::string>;

class Document {
 public:
  static Result<Document> parse(std::string_view text);
  const nlohmann::json& root() const { return root_; }
  // " at line L column C" for the value at `path` (or the end of the object for "path$").
  std::string at(const std::string& path) const;

 private:
  friend struct Builder;
  nlohmann::json root_;
  std::string text_;
  std::unordered_map<std::string, std::size_t> offsets_;
};

std::string describe(const nlohmann::json& value);

// A view of one object of a document, for reading its fields by name.
class Object {
 public:
  static Result<Object> of(const Document& doc, const nlohmann::json& value, std::string path);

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
    const std::string p = path_ + "/" + key;
    if (!(*v)->is_array()) return std::unexpected(type_error(**v, "a sequence", p));
    std::size_t i = 0;
    for (const auto& element : **v) {
      auto o = Object::of(*doc_, element, p + "/" + std::to_string(i++));
      if (!o) return std::unexpected(o.error());
      if (auto r = each(*o); !r) return r;
    }
    return {};
  }

 private:
  Object(const Document& doc, const nlohmann::json& obj, std::string path) : doc_(&doc), obj_(&obj), path_(std::move(path)) {}
  Result<const nlohmann::json*> value(const char* key) const;
  std::string type_error(const nlohmann::json& found, const char* expected, const std::string& path) const;

  const Document* doc_;
  const nlohmann::json* obj_;
  std::string path_;
};

}  // namespace tdrl_openai_client::strict
