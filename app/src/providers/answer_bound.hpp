#pragma once
// The bound on a streamed answer, the same for every provider's stream.
#include <cstddef>
#include <string>

namespace tindrel::providers {

// The failure of an answer that outgrew `max_answer_bytes`.
std::string answer_too_large(std::size_t max_answer_bytes);

// An empty answer laid out once at its bound: grown by doubling, each copy would hold the old
// text and the new at once. Only what is written of it becomes resident.
std::string answer_buffer(std::size_t max_answer_bytes);

}  // namespace tindrel::providers
