#include "core/reused_text.hpp"

#include <mutex>
#include <utility>

namespace tindrel::core::reused_text {
namespace {

// Below this the memory comes from the C library's heap, where it is reused anyway.
constexpr std::size_t kLeast = std::size_t{1} << 20;

struct Kept {
  std::mutex lock;
  std::string text;
};
// Never destroyed: a window's kept texts may be given back while the program ends.
Kept& kept() {
  static auto* k = new Kept();
  return *k;
}

}  // namespace

std::string take() {
  Kept& k = kept();
  std::lock_guard hold(k.lock);
  std::string out = std::exchange(k.text, std::string());
  out.clear();
  return out;
}

void give_back(std::string&& text) {
  if (text.capacity() < kLeast) return;
  std::string gone;  // freed outside the lock
  Kept& k = kept();
  std::lock_guard hold(k.lock);
  if (text.capacity() <= k.text.capacity()) return;
  gone = std::exchange(k.text, std::move(text));
}

}  // namespace tindrel::core::reused_text
