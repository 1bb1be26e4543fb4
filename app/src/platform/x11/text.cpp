#include "platform/x11/text.hpp"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

#include "core/ascii.hpp"
#include "core/utf8.hpp"

namespace tindrel::platform::x11 {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string utf8_or_replaced(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = core::utf8_sequence_length(bytes, i);
    if (n == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

namespace {

// A designated character set: how its bytes reach iconv.
struct Charset {
  const char* iconv_name = nullptr;  // nullptr: Latin-1, done here
  int width = 1;                     // bytes a character
  bool high_bit = false;             // set bit 7 of each byte first (a GL set read as its EUC form)
  const char* prefix = "";           // before each character (EUC-JP's JIS X 0212)
};

constexpr Charset kAscii{};  // the ASCII bytes are the same in Latin-1
constexpr Charset kUnknown{"", 1};

Charset latin_part(char final_byte) {
  switch (final_byte) {
    case 'A': return {nullptr, 1};
    case 'B': return {"ISO-8859-2", 1};
    case 'C': return {"ISO-8859-3", 1};
    case 'D': return {"ISO-8859-4", 1};
    case 'F': return {"ISO-8859-7", 1};
    case 'G': return {"ISO-8859-6", 1};
    case 'H': return {"ISO-8859-8", 1};
    case 'L': return {"ISO-8859-5", 1};
    case 'M': return {"ISO-8859-9", 1};
    case 'V': return {"ISO-8859-10", 1};
    case 'Y': return {"ISO-8859-13", 1};
    case '_': return {"ISO-8859-14", 1};
    case 'b': return {"ISO-8859-15", 1};
    case 'f': return {"ISO-8859-16", 1};
    default: return kUnknown;
  }
}

Charset double_byte_set(char final_byte, bool in_gl) {
  switch (final_byte) {
    case 'A': return {"EUC-CN", 2, in_gl};
    case 'B': return {"EUC-JP", 2, in_gl};
    case 'C': return {"EUC-KR", 2, in_gl};
    case 'D': return {"EUC-JP", 2, in_gl, "\x8F"};
    default: return {"", 2};
  }
}

// The name of an extended segment ("iso8859-15", "koi8-r", "big5-0") as iconv knows it.
std::string iconv_name_of(std::string_view name) {
  std::string n = core::ascii_upper(name);
  if (n.starts_with("ISO8859-")) return "ISO-8859-" + n.substr(8);
  if (n.ends_with("-0")) n.resize(n.size() - 2);  // big5-0, gbk-0
  if (n == "ISO10646-1") return "UTF-8";
  return n;
}

void append_latin1(std::string& out, std::string_view bytes) { out += core::latin1_to_utf8(bytes); }

// `bytes` from the character set `from` as UTF-8; a character iconv cannot read becomes U+FFFD.
void append_converted(std::string& out, const char* from, std::string_view bytes, int width) {
  if (!from || bytes.empty()) {
    if (!from) append_latin1(out, bytes);
    return;
  }
  iconv_t cd = *from ? iconv_open("UTF-8", from) : reinterpret_cast<iconv_t>(-1);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (std::size_t i = 0; i < bytes.size(); i += static_cast<std::size_t>(width)) out += kReplacement;
    return;
  }
  std::string in(bytes);
  char* src = in.data();
  std::size_t left = in.size();
  char buf[256];
  while (left > 0) {
    char* dst = buf;
    std::size_t room = sizeof buf;
    const std::size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, static_cast<std::size_t>(dst - buf));
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      out += kReplacement;  // EILSEQ, or EINVAL for a character cut short
      const std::size_t skip = std::min(left, static_cast<std::size_t>(width));
      src += skip;
      left -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
}

// Bytes gathered for one character set, converted when the set changes; flush() at the end.
class Runs {
 public:
  explicit Runs(std::string& out) : out_(out) {}
  void add(const Charset& set, std::string_view bytes) {
    if (set.iconv_name != name_ || set.width != width_) {
      flush();
      name_ = set.iconv_name;
      width_ = set.width;
    }
    pending_.append(set.prefix);
    pending_.append(bytes);
  }
  void add_utf8(std::string_view bytes) {
    flush();
    out_ += utf8_or_replaced(bytes);
  }
  void add_text(std::string_view text) {
    flush();
    out_ += text;
  }
  void flush() {
    if (!pending_.empty()) append_converted(out_, name_, pending_, width_);
    pending_.clear();
  }

 private:
  std::string& out_;
  const char* name_ = nullptr;
  int width_ = 1;
  std::string pending_;
};

}  // namespace

std::string compound_text_to_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  Charset gl = kAscii;
  Charset gr{nullptr, 1};  // the right half of Latin-1 until another set is designated
  Runs runs(out);
  auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  for (std::size_t i = 0; i < s.size();) {
    const std::uint8_t b = byte(i);
    if (b == 0x1B) {
      // ESC, intermediate bytes (0x20-0x2F), a final byte (0x30-0x7E).
      std::size_t j = i + 1;
      while (j < s.size() && byte(j) >= 0x20 && byte(j) <= 0x2F) ++j;
      if (j >= s.size()) break;
      const std::string_view mid = s.substr(i + 1, j - i - 1);
      const char final_byte = s[j];
      std::size_t next = j + 1;
      if (mid == "(") {
        gl = final_byte == 'B' || final_byte == 'J' ? kAscii : kUnknown;
      } else if (mid == ")") {
        gr = final_byte == 'I' ? Charset{"JIS_X0201", 1} : kUnknown;
      } else if (mid == "-") {
        gr = latin_part(final_byte);
      } else if (mid == "$(" || mid == "$)") {
        (mid == "$(" ? gl : gr) = double_byte_set(final_byte, mid == "$(");
      } else if (mid == "%" && final_byte == 'G') {
        // UTF-8 up to ESC % @.
        const std::size_t end = s.find("\x1B%@", next);
        const std::size_t stop = end == std::string_view::npos ? s.size() : end;
        runs.add_utf8(s.substr(next, stop - next));
        next = end == std::string_view::npos ? s.size() : end + 3;
      } else if (mid == "%/" && next + 2 <= s.size()) {
        // Extended segment: length in two bytes (7 bits each), the set's name, STX, the text.
        const std::size_t length = std::size_t{byte(next) & 0x7Fu} * 128 + (byte(next + 1) & 0x7Fu);
        const std::string_view segment = s.substr(next + 2, length);
        const std::size_t stx = segment.find('\x02');
        if (stx != std::string_view::npos) {
          const std::string name = iconv_name_of(segment.substr(0, stx));
          const std::string_view text = segment.substr(stx + 1);
          runs.flush();
          const int width = final_byte >= '1' && final_byte <= '4' ? final_byte - '0' : 1;
          if (name == "UTF-8") {
            runs.add_utf8(text);
          } else {
            append_converted(out, name.c_str(), text, width);
          }
        }
        next = next + 2 + segment.size();
      }
      i = next;
      continue;
    }
    if (b == 0x9B) {
      // CSI direction marks: parameters, then a final byte.
      std::size_t j = i + 1;
      while (j < s.size() && byte(j) >= 0x20 && byte(j) <= 0x3F) ++j;
      i = j + 1;
      continue;
    }
    if (b == '\t' || b == '\n') {
      runs.add_text(s.substr(i, 1));
      ++i;
      continue;
    }
    if (b < 0x20 || (b >= 0x7F && b < 0xA0)) {
      ++i;  // other control codes carry no text
      continue;
    }
    const bool right = b >= 0x80;
    const Charset& set = right ? gr : gl;
    const std::size_t n = static_cast<std::size_t>(set.width);
    if (b == 0x20 || (!right && set.iconv_name == nullptr)) {
      runs.add(kAscii, s.substr(i, 1));  // space is always space; ASCII is its own
      ++i;
      continue;
    }
    if (i + n > s.size()) {
      runs.add_text(kReplacement);
      break;
    }
    std::string chars(s.substr(i, n));
    if (set.high_bit) {
      for (char& c : chars) c = static_cast<char>(c | 0x80);
    }
    runs.add(set, chars);
    i += n;
  }
  runs.flush();
  return out;
}

}  // namespace tindrel::platform::x11
