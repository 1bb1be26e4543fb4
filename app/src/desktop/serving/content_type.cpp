/*
 * Picks a MIME type from the requested path and the file's bytes. The byte checks run in a fixed
 * order and the first hit wins, with HTML, the loosest check, tried last. The extension table is
 * reached only when the bytes give nothing, as with scripts and style sheets. All results are
 * views of string literals, so callers may keep them.
 */
#include "desktop/serving/content_type.hpp"

#include <array>
#include <utility>

#include "core/ascii.hpp"

namespace tindrel::desktop::serving {
namespace {

// Matches the opening tag in any letter case after leading white space. The tag name must end
// there: "<html>" and "<html lang" count, "<htmlx" does not.
bool is_html(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() &&
         (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\r' || bytes[i] == '\f'))
    ++i;
  if (bytes.substr(i).starts_with("\xEF\xBB\xBF")) i += 3;
  // When the input is all white space, i equals the size and substr gives an empty view, so
  // neither tag matches.
  auto rest = bytes.substr(i);
  for (std::string_view tag : {std::string_view("<!doctype html"), std::string_view("<html")}) {
    if (!core::ascii_istarts_with(rest, tag)) continue;
    if (rest.size() == tag.size()) return true;
    char c = rest[tag.size()];
    if (c == '>' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') return true;
  }
  return false;
}

}  // namespace

std::string_view type_by_signature(std::string_view b) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the full length of signatures with zero bytes. As plain C strings, those
  // starting with a zero byte would be empty and match every file.
  if (b.starts_with("\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (b.starts_with("\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (b.starts_with("GIF87a"sv) || b.starts_with("GIF89a"sv)) return "image/gif";
  // Bytes 4 to 7 hold the RIFF size, so the format name is read at offset 8; the length test keeps
  // substr from throwing.
  if (b.size() >= 12 && b.starts_with("RIFF"sv) && b.substr(8, 4) == "WEBP"sv) return "image/webp";
  if (b.starts_with("BM"sv) && b.size() >= 14) return "image/bmp";
  if (b.starts_with("\x00\x00\x01\x00"sv)) return "image/vnd.microsoft.icon";
  if (b.starts_with("%PDF-"sv)) return "application/pdf";
  if (b.starts_with("PK\x03\x04"sv)) return "application/zip";
  if (b.starts_with("\x1F\x8B"sv)) return "application/gzip";
  if (b.starts_with("\0asm"sv)) return "application/wasm";
  if (b.starts_with("wOFF"sv)) return "font/woff";
  if (b.starts_with("wOF2"sv)) return "font/woff2";
  if (b.starts_with("OTTO"sv)) return "font/otf";
  if (b.starts_with("\x00\x01\x00\x00\x00"sv)) return "font/ttf";
  // An MP4 file starts with a four-byte box size, so its marker sits at offset 4.
  if (b.size() >= 12 && b.substr(4, 4) == "ftyp"sv) return "video/mp4";
  if (b.starts_with("OggS"sv)) return "audio/ogg";
  if (is_html(b)) return "text/html";
  return {};
}

std::string_view type_by_extension(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {"html", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"svg", "image/svg+xml"},
      {"ico", "image/vnd.microsoft.icon"},
      {"csv", "text/csv"},
      {"txt", "text/plain"},
      {"rtf", "application/rtf"},
      {"mp4", "video/mp4"},
      {"bin", "application/octet-stream"},
  }};
  // The last dot of the whole path counts, and the comparison is case-sensitive: "a.min.js" gives
  // "js".
  auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  auto ext = path.substr(dot + 1);
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return "text/html";
}

std::string_view content_type(std::string_view requested_path, std::string_view bytes) {
  // SVG is text without a signature here, and one that embeds markup must not be judged by its
  // bytes.
  if (requested_path.ends_with(".svg")) return "image/svg+xml";
  if (auto t = type_by_signature(bytes); !t.empty()) return t;
  return type_by_extension(requested_path);
}

}  // namespace tindrel::desktop::serving
