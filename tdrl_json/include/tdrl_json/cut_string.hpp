#pragma once
// A JSON text read into a record and written back, holding its one long string once: the string
// is cut out, the rest read and written with a stand-in in its place, and the string then put
// back where the stand-in was written, rewritten in the text's own bytes as the compact writer
// escapes it. A long text is otherwise held twice at each step (its text beside its record,
// the record beside the text written from it).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tdrl_json {

class CutString {
 public:
  // The longest string value of `text`, when it is at least `min` bytes, reads as a string and
  // the stand-in can be told from every other text in it; nothing otherwise (read it whole).
  static std::optional<CutString> of(std::string_view text, std::size_t min);

  // `text` with the stand-in in the string's place: read this instead of the text.
  const std::string& rest() const { return rest_; }

  // `written` (what was written from what rest() read as) with the string in the stand-in's
  // place, built in the bytes of `text` (the text this cut was made of), which it takes. Nothing,
  // and `text` left as it was, when the stand-in is not written exactly once (the record dropped
  // or repeated the string): read the text whole.
  std::optional<std::string> put_back(std::string& text, std::string_view written) const;

 private:
  CutString(std::string rest, std::size_t begin, std::size_t end) : rest_(std::move(rest)), begin_(begin), end_(end) {}
  std::string rest_;
  std::size_t begin_, end_;  // the string's quotes in the text: [begin_, end_]
};

}  // namespace tdrl_json
