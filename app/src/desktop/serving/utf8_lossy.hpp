#pragma once
// UTF-8 text with every invalid sequence replaced by U+FFFD (one per maximal invalid part, as
// the usual lossy decoders do).
#include <string>
#include <string_view>

namespace tindrel::desktop::serving {
std::string utf8_lossy(std::string_view bytes);
}  // namespace tindrel::desktop::serving
