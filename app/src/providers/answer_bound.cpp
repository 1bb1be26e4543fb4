#include "providers/answer_bound.hpp"

#include <fmt/format.h>

#include "core/http/http.hpp"

namespace tindrel::providers {

std::string answer_too_large(std::size_t max_answer_bytes) {
  return fmt::format("Streaming error: the answer exceeds {}", core::http::size_text(max_answer_bytes));
}

std::string answer_buffer(std::size_t max_answer_bytes) {
  std::string answer;
  answer.reserve(max_answer_bytes);
  return answer;
}

}  // namespace tindrel::providers
