#pragma once
// The system clipboard as the commands see it; implemented over GTK in desktop/gtk and in
// memory by tests. Used on the event loop's thread only.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/window.hpp"

namespace tindrel::desktop {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The clipboard's text, nothing when it holds none (empty, or only a picture), or the
  // failure. `done` runs once on the event loop's thread, possibly before this returns; the
  // loop keeps running meanwhile.
  using TextCallback = std::function<void(Result<std::optional<std::string>>)>;
  virtual void read_text(TextCallback done) = 0;
  virtual Result<void> write_text(std::string_view text) = 0;
};

}  // namespace tindrel::desktop
