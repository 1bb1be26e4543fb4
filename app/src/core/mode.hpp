#pragma once
// The request mode the page sends: "coding" or "system-design".
#include <string_view>

namespace tindrel::core {

enum class Mode { Coding, SystemDesign };

inline std::string_view mode_text(Mode m) { return m == Mode::Coding ? "coding" : "system-design"; }

}  // namespace tindrel::core
