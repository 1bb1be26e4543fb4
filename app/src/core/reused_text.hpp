#pragma once
// The memory of one long reply kept for the next: a capture's reply is megabytes of Base64, and
// fresh memory costs a page fault every 4 KiB on its first write, more than writing the text.
// The bridge gives a kept reply back once the page is done with it; the next capture writes its
// reply there. One text is held at a time, the one with the most room.
#include <string>

namespace tindrel::core::reused_text {

// An empty text, with the room of the one given back last when there is one.
std::string take();

// Keeps `text`'s memory (its characters do not matter) when it has more room than the one kept.
void give_back(std::string&& text);

}  // namespace tindrel::core::reused_text
