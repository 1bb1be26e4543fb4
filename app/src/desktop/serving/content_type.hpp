#pragma once
// The content type of a served file: ".svg" paths first, then the bytes' file signature, then
// the path's extension; "text/html" when nothing decides.
#include <string_view>

namespace tindrel::desktop::serving {

// `requested_path` as requested (not the key found); `bytes` the decompressed file.
std::string_view content_type(std::string_view requested_path, std::string_view bytes);

// The type a signature at the start of `bytes` gives, or empty.
std::string_view type_by_signature(std::string_view bytes);

// The type by the last "."-separated part of the path.
std::string_view type_by_extension(std::string_view path);

}  // namespace tindrel::desktop::serving
