#pragma once
// Text helpers of the demo generator: short descriptions, level names.
#include <string>
#include <string_view>

namespace tindrel::brackenfold {

// The first line of the trimmed text, without its line end ("\n" or "\r\n").
std::string short_description(std::string_view description);

}  // namespace tindrel::brackenfold
